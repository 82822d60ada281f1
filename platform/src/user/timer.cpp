// SetTimer and KillTimer, and the timer list each thread's queue keeps.
// A timer belongs to the queue of its window's thread (a thread timer, with
// no window, to the caller's); the queue synthesises WM_TIMER for a due
// timer when it is read (message_api.cpp) and wakes message waits for it
// (msg_wait.cpp).
#include "user/timer.h"

#include <time.h>

#include <algorithm>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/thread.h"
#include "user/message_queue.h"
#include "user/window.h"

namespace qm::user {

bool timer_list::set(HWND hwnd, UINT_PTR id, UINT interval_ms, TIMERPROC proc, uint64_t now) {
  for (timer &t : timers_) {
    if (t.hwnd == hwnd && t.id == id) {
      t = timer{hwnd, id, interval_ms, proc, now + interval_ms, false};
      return true;
    }
  }
  if (timers_.size() >= limit) return false;
  timers_.push_back(timer{hwnd, id, interval_ms, proc, now + interval_ms, false});
  return true;
}

bool timer_list::kill(HWND hwnd, UINT_PTR id) {
  return std::erase_if(timers_, [&](const timer &t) { return t.hwnd == hwnd && t.id == id; }) != 0;
}

void timer_list::drop_window(HWND hwnd) {
  std::erase_if(timers_, [&](const timer &t) { return t.hwnd == hwnd; });
}

bool timer_list::expire(uint64_t now) {
  bool any = false;
  for (timer &t : timers_) {
    if (!t.expired && t.due_ms <= now) {
      t.expired = true;
      any = true;
    }
  }
  return any;
}

bool timer_list::any_expired() const {
  return std::any_of(timers_.begin(), timers_.end(), [](const timer &t) { return t.expired; });
}

std::optional<uint64_t> timer_list::next_due() const {
  std::optional<uint64_t> next;
  for (const timer &t : timers_)
    if (!t.expired && (!next || t.due_ms < *next)) next = t.due_ms;
  return next;
}

const timer *timer_list::find(HWND hwnd, UINT_PTR id) const {
  for (const timer &t : timers_)
    if (t.hwnd == hwnd && t.id == id) return &t;
  return nullptr;
}

UINT_PTR timer_list::free_thread_id() {
  // Thread timers count down from 0x7FFF as Windows hands them out, wrapping
  // above the small ids a window's timers usually take.
  for (;;) {
    const UINT_PTR id = next_thread_id_;
    next_thread_id_ = next_thread_id_ <= 0x100 ? 0x7FFF : next_thread_id_ - 1;
    if (!find(nullptr, id)) return id;
  }
}

uint64_t timer_clock_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

}  // namespace qm::user

using namespace qm::user;
namespace kernel = qm::kernel;

namespace {

// The queue a timer of hwnd lives in, with the engine lock held: the
// window's thread's, or the caller's for a thread timer. Null with the
// error set when hwnd is no window.
message_queue *queue_for(HWND hwnd, kernel::engine_lock &lock) {
  if (!hwnd) return &current_queue();
  auto w = find_window_locked(hwnd);
  message_queue *q = w ? queue_of_thread(w->owner, lock) : nullptr;
  if (!q) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return q;
}

}  // namespace

QM_API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  qm::api_entry();
  return qm::win32_guard<UINT_PTR>(0, [&]() -> UINT_PTR {
    const UINT interval = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (!hWnd) current_queue();  // made before the engine lock is taken
    std::lock_guard guard(user_lock());  // the window stays alive until its timer is set
    kernel::engine_lock lock;
    message_queue *q = queue_for(hWnd, lock);
    if (!q) return 0;
    timer_list &timers = q->timers();
    // A thread timer keeps its id when it is set again, else gets a new one.
    UINT_PTR id = nIDEvent;
    if (!hWnd && (!id || !timers.find(nullptr, id))) id = timers.free_thread_id();
    if (!timers.set(hWnd, id, interval, lpTimerFunc, timer_clock_ms())) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return 0;
    }
    q->timers_changed(lock);
    return id ? id : 1;
  });
}

QM_API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    if (!hWnd) current_queue();
    std::lock_guard guard(user_lock());
    kernel::engine_lock lock;
    message_queue *q = queue_for(hWnd, lock);
    if (!q) return FALSE;
    if (!q->timers().kill(hWnd, uIDEvent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    q->timers_changed(lock);
    return TRUE;
  });
}
