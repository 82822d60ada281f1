// The three operations; each answers the process exit code (0 or 1).
#pragma once
#include "command_line.h"

namespace qmreg {

int run_add(const request &r);
int run_query(const request &r);
int run_delete(const request &r);

}  // namespace qmreg
