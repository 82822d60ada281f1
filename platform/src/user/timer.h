// The timers of one thread's queue. A timer is due once its interval has
// run out; it then stands for one WM_TIMER, synthesised when the queue is
// read and nothing else waits (it is never queued, so it cannot be queued
// twice), and it starts its next interval when that message is removed.
// All state is guarded by the engine lock, as the queue's own.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::user {

struct timer {
  HWND hwnd = nullptr;  // null: a thread timer
  UINT_PTR id = 0;
  UINT interval_ms = USER_TIMER_MINIMUM;
  TIMERPROC proc = nullptr;
  uint64_t due_ms = 0;  // on the timer clock
  bool expired = false;
};

class timer_list {
 public:
  static constexpr std::size_t limit = 10000;  // timers a queue holds at most

  // Starts a timer, or restarts the one of that window and id with the new
  // interval and procedure. False when the list is full.
  bool set(HWND hwnd, UINT_PTR id, UINT interval_ms, TIMERPROC proc, uint64_t now);
  bool kill(HWND hwnd, UINT_PTR id);
  void drop_window(HWND hwnd);
  // Marks the timers whose interval has run out; true if any became due.
  bool expire(uint64_t now);
  bool any_expired() const;
  // When the next timer that is not due yet runs out.
  std::optional<uint64_t> next_due() const;
  // The first due timer that accepts takes (window and id in the caller's
  // filter), or null.
  template <class Accepts> timer *first_expired(Accepts accepts) {
    for (timer &t : timers_)
      if (t.expired && accepts(t)) return &t;
    return nullptr;
  }
  const timer *find(HWND hwnd, UINT_PTR id) const;
  // An id no thread timer of this queue has.
  UINT_PTR free_thread_id();

 private:
  std::vector<timer> timers_;
  UINT_PTR next_thread_id_ = 0x7FFF;
};

// The timers' clock: milliseconds, monotonic, never wrapping.
uint64_t timer_clock_ms();

}  // namespace qm::user
