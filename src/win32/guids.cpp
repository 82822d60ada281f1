// Defines the components' class and interface identifiers for this module
// (on Windows, DEFINE_GUID only declares them unless initguid.h comes first).
#include <windows.h>
#include <ole2.h>
#include <initguid.h>

#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"
