// MsgWaitForMultipleObjects(Ex): a wait on handles and on the thread's own
// queue. The queue satisfies the wait (WAIT_OBJECT_0 + nCount) when a kind
// of message in dwWakeMask arrived since the thread last looked at its queue
// (see message_queue.h for what "looked" clears), or, with
// MWMO_INPUTAVAILABLE, whenever such a message is in the queue. With
// MWMO_WAITALL the queue is one more object that must be signalled with all
// the handles, and the answer is WAIT_OBJECT_0. There are no APCs, so
// MWMO_ALERTABLE changes nothing. A timer of the thread that becomes due
// is new QS_TIMER input (timer.cpp).
#include "base/api_entry.h"
#include "base/api_guard.h"
#include "user/message_queue.h"

using namespace qm::user;
namespace kernel = qm::kernel;

namespace {
constexpr DWORD known_flags = MWMO_WAITALL | MWMO_ALERTABLE | MWMO_INPUTAVAILABLE;
constexpr DWORD known_wake_bits = QS_ALLINPUT | QS_ALLPOSTMESSAGE;
}  // namespace

QM_API DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE *pHandles, DWORD dwMilliseconds,
                                                DWORD dwWakeMask, DWORD dwFlags) {
  qm::api_entry();
  return qm::win32_guard<DWORD>(WAIT_FAILED, [&]() -> DWORD {
    if (nCount > MAXIMUM_WAIT_OBJECTS - 1 || (dwFlags & ~known_flags)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    if (dwWakeMask & ~known_wake_bits) {
      SetLastError(ERROR_INVALID_FLAGS);
      return WAIT_FAILED;
    }
    if (nCount && !pHandles) {
      SetLastError(ERROR_NOACCESS);
      return WAIT_FAILED;
    }
    const bool wait_all = dwFlags & MWMO_WAITALL;
    kernel::wait_list list;
    if (!list.resolve(nCount, pHandles, wait_all)) return WAIT_FAILED;
    message_queue &q = current_queue();
    list.add(&q);
    DWORD present_mask = (dwFlags & MWMO_INPUTAVAILABLE) ? dwWakeMask : 0;
    DWORD r = wait_with_timers(q, list.objects(), wait_all, dwMilliseconds, present_mask, dwWakeMask);
    return r == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_OBJECT_0 + r;
  });
}

QM_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE *pHandles, BOOL fWaitAll,
                                              DWORD dwMilliseconds, DWORD dwWakeMask) {
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, fWaitAll ? MWMO_WAITALL : 0);
}
