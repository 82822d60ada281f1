// Posting, peeking, getting and dispatching messages.
#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/thread.h"
#include "user/message_queue.h"
#include "user/sent_message.h"
#include "user/window.h"

using namespace qm::user;
namespace kernel = qm::kernel;

namespace {
const HWND thread_messages_only = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// The time is stamped here, when the message is made, not when it is later taken from the queue.
MSG make_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = message_time();
  return m;
}

BOOL post_to_thread(DWORD thread_id, const MSG &m) {
  // Called for its effect, not its result, so that the lookup below finds the calling thread's own
  // queue. It comes before engine_lock is taken.
  if (thread_id == kernel::current_thread_id()) current_queue();
  kernel::engine_lock lock;
  // The queue is looked up and posted to under one hold of the lock. A thread id of 0 fails like
  // an unknown one.
  message_queue *q = thread_id ? queue_of_thread(thread_id, lock) : nullptr;
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return q->post(m, lock);
}

// False with ERROR_INVALID_WINDOW_HANDLE if hwnd is neither null, (HWND)-1
// nor a window. A window of another thread is a filter nothing passes.
bool make_filter(HWND hwnd, UINT min, UINT max, message_filter &f) {
  f.min = min;
  f.max = max;
  if (hwnd == thread_messages_only) {
    f.thread_only = true;
  } else if (hwnd) {
    f.windows = window_and_descendants(hwnd);
    // An empty list means either another thread's window or no window at all; find_window tells
    // the two apart.
    if (f.windows.empty()) {
      auto w = find_window(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
      }
      f.foreign_window = true;
    }
  }
  return true;
}

// Messages sent from other threads are run first, then a posted one is taken.
bool peek(message_queue &q, const message_filter &f, bool remove, MSG &out) {
  // After each sent message the queue is looked at afresh, because running it may have posted
  // messages or let more sent ones arrive.
  for (;;) {
    std::shared_ptr<sent_message> sent;
    {
      // The lock's scope ends before run_sent_message, since the code run there may itself post,
      // peek or send and need the lock.
      kernel::engine_lock lock;
      if (f.wants_sent) sent = q.take_sent();
      if (!sent) {
        // Timers are lowest: a due one answers only when no posted message does.
        q.refresh_timers(lock);
        // The order of the operands is the priority: take_timer is not even called when
        // take_posted has filled out.
        return q.take_posted(f, remove, out) || q.take_timer(f, remove, out);
      }
    }
    run_sent_message(*sent);
  }
}
}  // namespace

QM_API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    return post_to_thread(idThread, make_message(nullptr, Msg, wParam, lParam));
  });
}

QM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    if (!hWnd) return post_to_thread(kernel::current_thread_id(), make_message(nullptr, Msg, wParam, lParam));
    std::lock_guard guard(user_lock());  // the window stays alive until the message is queued
    auto w = find_window_locked(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // engine_lock is taken while user_lock is held. Code that needs both must keep this order, or
    // two threads could each wait for the other's lock.
    kernel::engine_lock lock;
    message_queue *q = queue_of_thread(w->owner, lock);
    // A window whose thread has no queue is reported to the caller just like a window that does
    // not exist.
    if (!q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    return q->post(make_message(hWnd, Msg, wParam, lParam), lock);
  });
}

QM_API void WINAPI PostQuitMessage(int nExitCode) {
  qm::api_entry();
  message_queue &q = current_queue();
  kernel::engine_lock lock;
  q.post_quit(nExitCode, lock);
}

QM_API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    message_queue &q = current_queue();
    message_filter f;
    if (!make_filter(hWnd, wMsgFilterMin, wMsgFilterMax, f)) return FALSE;
    // The high word can narrow the kinds of message looked at; when it is 0 the filter keeps its
    // defaults. With PM_REMOVE | (QS_SENDMESSAGE << 16), types is 0x40: sent messages are run, but
    // no posted message or timer is taken.
    if (UINT types = wRemoveMsg >> 16) {
      f.wants_posted = types & (QS_POSTMESSAGE | QS_TIMER | QS_HOTKEY);
      f.wants_sent = types & QS_SENDMESSAGE;
      f.wants_timers = types & QS_TIMER;
    }
    if (!lpMsg) {
      SetLastError(ERROR_NOACCESS);
      return FALSE;
    }
    return peek(q, f, wRemoveMsg & PM_REMOVE, *lpMsg);
  });
}

QM_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  qm::api_entry();
  // Failure answers -1, also when the guard supplies the result, because 0 already means WM_QUIT.
  return qm::win32_guard<BOOL>(-1, [&]() -> BOOL {
    message_queue &q = current_queue();
    message_filter f;
    if (!make_filter(hWnd, wMsgFilterMin, wMsgFilterMax, f)) return -1;
    if (!lpMsg) {
      SetLastError(ERROR_NOACCESS);
      return -1;
    }
    kernel::waitable *queue = &q;
    // Sleeps until a message is sent, or one is posted after this look.
    while (!peek(q, f, true, *lpMsg))
      wait_with_timers(q, {&queue, 1}, false, INFINITE, QS_SENDMESSAGE, QS_POSTMESSAGE | QS_TIMER);
    // The message is stored in *lpMsg for WM_QUIT too; only the return value differs, which ends
    // the usual message loop.
    return lpMsg->message != WM_QUIT;
  });
}

QM_API BOOL WINAPI WaitMessage(void) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    message_queue &q = current_queue();
    kernel::waitable *queue = &q;
    // With 0 as the first mask, input that was already seen and left in the queue does not end the
    // wait; only input that is new since then does.
    wait_with_timers(q, {&queue, 1}, false, INFINITE, 0, QS_ALLINPUT);
    return TRUE;
  });
}

QM_API DWORD WINAPI GetQueueStatus(UINT flags) {
  qm::api_entry();
  message_queue &q = current_queue();
  kernel::engine_lock lock;
  // Both sets of bits are read before the changed ones are cleared, all under one lock, so no
  // arrival is lost in between. For a newly posted message and flags QS_POSTMESSAGE (8), the
  // result is 0x00080008; asked again with the message still queued, it is 0x00080000.
  DWORD present = q.present_bits() & flags;
  DWORD changed = q.changed_bits() & flags;
  q.clear_changed(flags);
  return (present << 16) | changed;
}

QM_API BOOL WINAPI TranslateMessage(const MSG *lpMsg) {
  qm::api_entry();
  if (!lpMsg) return FALSE;
  // There is no keyboard: key messages are "translated" into nothing.
  switch (lpMsg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

QM_API LRESULT WINAPI DispatchMessageW(const MSG *lpMsg) {
  qm::api_entry();
  if (!lpMsg) {
    SetLastError(ERROR_NOACCESS);
    return 0;
  }
  // A timer's procedure runs instead of the window's; only a procedure a
  // live timer of this thread names is called.
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    // The procedure is copied out under the lock and called after its release, because it may use
    // the queue or kill its own timer. If the timer is already gone, proc stays null and the
    // message is dropped with result 0.
    TIMERPROC proc = nullptr;
    {
      message_queue &q = current_queue();
      kernel::engine_lock lock;
      const timer *t = q.timers().find(lpMsg->hwnd, lpMsg->wParam);
      if (t && reinterpret_cast<LPARAM>(t->proc) == lpMsg->lParam) proc = t->proc;
    }
    if (proc) proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  // Messages posted to a thread have no window and so no procedure to run; this is not treated as
  // an error.
  if (!lpMsg->hwnd) return 0;
  auto w = find_window(lpMsg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A window's procedure runs only on the thread that owns the window, so a message for another
  // thread's window is refused, not forwarded.
  if (w->owner != kernel::current_thread_id()) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return 0;
  }
  return call_window_procedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
