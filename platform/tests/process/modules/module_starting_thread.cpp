// A module whose DllMain starts a thread that calls into the layer, and
// which does not wait for it (that would deadlock on Windows too).
#include <windows.h>

#include "event_log.h"

namespace {

HANDLE worker = nullptr;

DWORD WINAPI work(LPVOID) {
  OutputDebugStringA("qmtest_module_starting_thread worker\n");
  GetTickCount64();
  qmtest_log_event("spawn:worker ran");
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HANDLE qmtest_spawned_thread() { return worker; }

BOOL WINAPI DllMain(HINSTANCE, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) worker = CreateThread(nullptr, 0, work, nullptr, 0, nullptr);
  if (fdwReason == DLL_PROCESS_DETACH && worker) CloseHandle(worker);
  return worker != nullptr;
}
