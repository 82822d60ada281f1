/* The COM runtime: apartments, activation, marshalling, memory. */
#pragma once
#include "combaseapi.h"

#define REGCLS_AGILE 0x10

QM_BEGIN_DECLS
WINOLEAPI CoInitialize(LPVOID pvReserved);
QM_END_DECLS
