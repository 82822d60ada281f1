/* OLE control interfaces (IFont). */
#pragma once
#include "oaidl.h"
