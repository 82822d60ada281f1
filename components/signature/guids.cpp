// Defines the module's class and interface identifiers (on Windows,
// DEFINE_GUID only declares them unless initguid.h comes first).
#include <windows.h>
#include <ole2.h>
#include <initguid.h>

#include "quillmere/com/signature.h"
