/* Windows makes DEFINE_GUID define (rather than declare) its GUIDs in the
 * one source that includes this header first. Here DEFINE_GUID always
 * gives an inline definition, so there is nothing left to do. */
#pragma once
#include "guiddef.h"
