// What every native-method source uses: the peer binding, the catch
// pattern, the conversions and the components' interfaces.
#pragma once
#include <jni.h>
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"
#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/errors.h"
#include "quillmere/jni/peer.h"
#include "quillmere/jni/trace.h"
#include "quillmere/jni/utc_jni.h"
