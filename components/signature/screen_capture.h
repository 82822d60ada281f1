// A capture by a person signing in the capture window on the X11 display,
// for DynamicCapture when it has no pen input. The apartment's thread waits
// for the window's outcome while serving its messages; the window's own
// thread is the desktop room's.
#pragma once
#include <windows.h>
#include <ole2.h>

#include "capture_record.h"
#include "quillmere/com/sigctl.h"

namespace quillmere::components::signature {

// A display to open the capture window on.
bool screen_capture_possible();

// Opens the window (over the control's "hWnd" when it holds one) and waits:
// status 0 signed (stored as a capture from pen input is), 1 cancelled or
// closed, 2 the time limit passed (`timeout_ms`, else the control's
// CaptureTimeout; 0 for none). E_ACCESSDENIED while another capture window
// is open; E_FAIL when the window cannot be opened or the display is lost.
HRESULT capture_on_screen(QmSigCOMLib::ISigCtl *control, const capture_arguments &arguments, LONG timeout_ms,
                          LONG *status, const capture_reporter &reporter);

}  // namespace quillmere::components::signature
