/*
 * Runs one background thread that enters an STA and pumps messages for it, and hands that
 * apartment to callers. The first caller starts the thread and waits until it has stored its
 * apartment or failed to enter one; a failed start is not retried, so later calls return null too.
 */
#include "com/host_sta.h"

#include <mutex>

#include "com/thread_state.h"

namespace qm::com {

namespace {

struct host {
  std::mutex mu;
  apartment_ptr apartment;
  HANDLE ready = nullptr;
};

host &the_host() {
  static host *h = new host;
  return *h;
}

DWORD WINAPI host_main(LPVOID param) {
  auto *h = static_cast<host *>(param);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    SetEvent(h->ready);
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(h->mu);
    h->apartment = this_thread().apartment;
  }
  SetEvent(h->ready);
  for (;;) {
    // MWMO_INPUTAVAILABLE also wakes the wait for messages already seen but still queued, which
    // would otherwise be left waiting.
    const DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE,
                                                   MWMO_INPUTAVAILABLE);
    if (woke == WAIT_FAILED) break;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  CoUninitialize();
  return 0;
}

}  // namespace

apartment_ptr host_sta() {
  static std::once_flag started;
  host &h = the_host();
  std::call_once(started, [&h] {
    h.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!h.ready) return;
    HANDLE thread = CreateThread(nullptr, 0, host_main, &h, 0, nullptr);
    if (!thread) return;
    WaitForSingleObject(h.ready, INFINITE);
    CloseHandle(thread);
  });
  std::lock_guard<std::mutex> lock(h.mu);
  return h.apartment;
}

}  // namespace qm::com
