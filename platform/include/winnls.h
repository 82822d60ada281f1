#pragma once
#include "minwinbase.h"
