// The signature library's classes: SigCtl, SigObj, DynamicCapture, eSeal,
// Hash and Key, with their CLSIDs and interfaces (namespace QmSigCOMLib).
#pragma once
#include "quillmere/com/hash.h"
#include "quillmere/com/key.h"
#include "quillmere/com/sigobj.h"
#include "quillmere/com/sigctl.h"
#include "quillmere/com/dynamic_capture.h"
#include "quillmere/com/eseal.h"
