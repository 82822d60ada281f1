// A module with a DllMain whose static objects live partly in a static
// library linked into it.
#include <windows.h>

#include "event_log.h"

extern int qmtest_archive_member;

namespace {
struct static_witness {
  static_witness() { qmtest_log_event("archive:module ctor"); }
  ~static_witness() { qmtest_log_event("archive:module dtor"); }
} witness;
}  // namespace

extern "C" __attribute__((visibility("default"))) int qmtest_archive_value() { return qmtest_archive_member; }

BOOL WINAPI DllMain(HINSTANCE, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) qmtest_log_event("archive:process_attach");
  if (fdwReason == DLL_PROCESS_DETACH) qmtest_log_event("archive:process_detach");
  return TRUE;
}
