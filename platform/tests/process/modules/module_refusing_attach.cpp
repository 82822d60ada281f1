// A module whose DllMain refuses DLL_PROCESS_ATTACH.
#include <windows.h>

#include "event_log.h"

namespace {
struct static_witness {
  static_witness() { qmtest_log_event("refuse:ctor"); }
  ~static_witness() { qmtest_log_event("refuse:dtor"); }
} witness;
}  // namespace

// Attach is logged before FALSE is returned, so the log shows that DllMain ran; the other reasons
// answer TRUE, and of those only process detach is logged.
BOOL WINAPI DllMain(HINSTANCE, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    qmtest_log_event("refuse:process_attach");
    return FALSE;
  }
  if (fdwReason == DLL_PROCESS_DETACH) qmtest_log_event("refuse:process_detach");
  return TRUE;
}
