// A module with a DllMain and a static object, both of which log what
// happens to them, with the calling thread's id where there is a thread.
#include <windows.h>

#include <stdio.h>

#include "event_log.h"

namespace {

struct static_witness {
  static_witness() { qmtest_log_event("a:ctor"); }
  ~static_witness() { qmtest_log_event("a:dtor"); }
} witness;

HINSTANCE instance;
DWORD tls_slot = TLS_OUT_OF_INDEXES;

void log_on_thread(const char *what) {
  char line[96];
  snprintf(line, sizeof line, "%s %lu", what, static_cast<unsigned long>(GetCurrentThreadId()));
  qmtest_log_event(line);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HINSTANCE qmtest_a_instance() { return instance; }
extern "C" __attribute__((visibility("default"))) int qmtest_a_value() { return 42; }

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  switch (fdwReason) {
    case DLL_PROCESS_ATTACH:
      // Layer calls from inside DllMain, under the loader lock.
      instance = hinstDLL;
      OutputDebugStringA("qmtest_module_with_entry attached\n");
      tls_slot = TlsAlloc();
      log_on_thread("a:process_attach");
      break;
    case DLL_THREAD_ATTACH:
      TlsSetValue(tls_slot, &instance);
      log_on_thread("a:thread_attach");
      break;
    case DLL_THREAD_DETACH:
      // "tls": the value set at THREAD_ATTACH is still there.
      log_on_thread(TlsGetValue(tls_slot) == &instance ? "a:thread_detach tls" : "a:thread_detach");
      break;
    case DLL_PROCESS_DETACH:
      TlsFree(tls_slot);
      qmtest_log_event(lpvReserved ? "a:process_detach exit" : "a:process_detach unload");
      break;
  }
  return TRUE;
}
