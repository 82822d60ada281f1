// WaitForSingleObject(Ex), WaitForMultipleObjects(Ex), Sleep(Ex).
#include <sched.h>
#include <time.h>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/wait_engine.h"

using namespace qm::kernel;

// Offers the Win32 wait and sleep calls. The object waits all pass through this function, which
// checks the arguments, resolves the handles into a wait_list and hands the objects to wait_for.
// Sleeping bypasses the engine and uses the system's own calls.
QM_API DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll,
                                             DWORD dwMilliseconds, BOOL) {
  qm::api_entry();
  return qm::win32_guard<DWORD>(WAIT_FAILED, [&]() -> DWORD {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    if (!lpHandles) {
      SetLastError(ERROR_NOACCESS);
      return WAIT_FAILED;
    }
    // The list owns references to the objects, so they outlive the wait even if their handles are
    // closed during it. A wait for all refuses the same object twice.
    wait_list list;
    if (!list.resolve(nCount, lpHandles, bWaitAll)) return WAIT_FAILED;
    DWORD r = wait_for(list.objects(), bWaitAll, dwMilliseconds);
    // Indices stay below MAXIMUM_WAIT_OBJECTS, so none can be mistaken for WAIT_TIMEOUT.
    return r == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_OBJECT_0 + r;
  });
}

QM_API DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll,
                                           DWORD dwMilliseconds) {
  return WaitForMultipleObjectsEx(nCount, lpHandles, bWaitAll, dwMilliseconds, FALSE);
}

QM_API DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable) {  return qm::win32_guard<DWORD>(WAIT_FAILED, [&]() -> DWORD {

    return WaitForMultipleObjectsEx(1, &hHandle, FALSE, dwMilliseconds, bAlertable);
  });
}

QM_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjectsEx(1, &hHandle, FALSE, dwMilliseconds, FALSE);
}

QM_API DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL) {
  qm::api_entry();
  if (dwMilliseconds == 0) {
    sched_yield();
    return 0;
  }
  // Tested before the conversion below, which would turn this value into a sleep of about 49.7
  // days.
  if (dwMilliseconds == INFINITE) {
    for (;;) {
      timespec day{86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  // 1500 ms becomes 1 s and 500,000,000 ns.
  timespec left{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0) continue;  // EINTR: sleep the rest
  return 0;
}

QM_API void WINAPI Sleep(DWORD dwMilliseconds) { SleepEx(dwMilliseconds, FALSE); }
