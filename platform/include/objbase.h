/* The COM runtime: apartments, activation, marshalling, memory. */
#pragma once
#include "combaseapi.h"
