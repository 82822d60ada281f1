// Waiting for thread messages in the suites, with a limit so that a missing
// reply fails the test instead of hanging it.
#pragma once
#include <windows.h>

#include <optional>
#include <vector>

namespace qmvk_test {

// Long enough for any reply on a loaded machine; only a lost message waits
// this long.
constexpr DWORD reply_limit_ms = 20000;

// Makes sure the calling thread has a message queue.
inline void ensure_queue() {
  MSG m;
  PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

// Takes thread messages off the calling thread's queue until one with id
// `id` comes, dispatching window messages meanwhile; the others taken on the
// way are appended to `others`. Empty when none came within `limit_ms`.
inline std::optional<MSG> wait_thread_message(UINT id, std::vector<MSG> *others = nullptr,
                                              DWORD limit_ms = reply_limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.hwnd) {
        DispatchMessageW(&m);
      } else if (m.message == id) {
        return m;
      } else if (others) {
        others->push_back(m);
      }
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return std::nullopt;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT | QS_ALLPOSTMESSAGE,
                                MWMO_INPUTAVAILABLE);
  }
}

// Every thread message now on the calling thread's queue, in order.
inline std::vector<MSG> drain_thread_messages() {
  std::vector<MSG> taken;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.hwnd) DispatchMessageW(&m);
    else taken.push_back(m);
  }
  return taken;
}

}  // namespace qmvk_test
