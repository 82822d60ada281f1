/* OLE controls: fonts and their descriptions. */
#pragma once
#include "ocidl.h"
