// The interface identifiers the binding room asks for, defined once in each
// Windows server (on Linux the layer's headers define them where used).
#include <windows.h>
#include <ole2.h>
#include <initguid.h>

#include "key_seal.h"
#include "quillmere/com/hash.h"
#include "quillmere/com/key.h"
