/* COM and OLE Automation, as one include. */
#pragma once
#include "objbase.h"
#include "oleauto.h"
