/* The COM runtime API. */
#pragma once
#include "objidl.h"
#include "oaidl.h"

/* Function declarations follow. */
