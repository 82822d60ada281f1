/*
 * Keeps, for a thread, the messages posted and sent to it, its quit request and its timers, and
 * wakes it when something arrives. Other threads find the queue by thread id in a shared map,
 * while the owner reaches its own through a thread-local pointer. What is added passes through
 * arrived, which sets changed bits and releases waiters; what is taken out ends in
 * forget_departed, so no bit outlives its messages. When the thread ends, an exit hook unlinks the
 * queue and answers the senders still waiting.
 */
#include "user/message_queue.h"

#include <time.h>

#include <unordered_map>

#include "kernel/thread.h"
#include "user/sent_message.h"
#include "user/window.h"

namespace qm::user {

namespace {
constexpr DWORD posted_bits = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;

thread_local message_queue *tl_queue = nullptr;

// Thread id -> queue, guarded by the engine lock. Never destroyed.
std::unordered_map<DWORD, std::shared_ptr<message_queue>> &queues() {
  static auto *q = new std::unordered_map<DWORD, std::shared_ptr<message_queue>>;
  return *q;
}

bool in_range(UINT id, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  if (min <= max) return id >= min && id <= max;
  // With min 0x200 and max 0x100, ids 0x50 and 0x300 pass and 0x180 does not.
  return id >= min || id <= max;  // an inverted range wraps around
}

void retire_current_queue() {
  if (!tl_queue) return;
  // Comes before the engine lock is taken: removing windows takes the user lock and then the
  // engine lock, and it still finds this queue in the map to drop their messages.
  destroy_thread_windows(tl_queue->owner());
  std::deque<std::shared_ptr<sent_message>> unanswered;
  std::shared_ptr<message_queue> keep;  // dropped after the lock
  {
    kernel::engine_lock lock;
    auto it = queues().find(tl_queue->owner());
    if (it != queues().end()) {
      // The map may hold the last reference, so it is moved out to keep tl_queue valid for retire
      // below.
      keep = std::move(it->second);
      queues().erase(it);
    }
    unanswered = tl_queue->retire();
  }
  // complete takes the engine lock itself, so the answers are given after the block above has
  // released it.
  for (auto &m : unanswered) m->complete(0);
  tl_queue = nullptr;
}

[[maybe_unused]] const bool hook_registered = (kernel::add_thread_exit_hook(retire_current_queue), true);
}  // namespace

bool message_filter::accepts(const MSG &m) const {
  if (foreign_window) return false;
  if (thread_only) {
    if (m.hwnd) return false;
  } else if (!windows.empty()) {
    bool found = false;
    for (HWND w : windows) found = found || w == m.hwnd;
    if (!found) return false;
  }
  return in_range(m.message, min, max);
}

DWORD message_queue::present_bits() const {
  DWORD bits = 0;
  // A quit request has no entry in posted_, but it must wake the same waits as a posted message.
  if (!posted_.empty() || quit_pending_) bits |= posted_bits;
  if (!sent_.empty()) bits |= QS_SENDMESSAGE;
  if (timers_.any_expired()) bits |= QS_TIMER;
  return bits;
}

bool message_queue::signaled_for(const kernel::waiter &w) const {
  return (present_bits() & w.queue_wake_mask) || (changed_ & w.queue_changed_mask);
}

void message_queue::arrived(DWORD bits, kernel::engine_lock &lock) {
  changed_ |= bits;
  release_waiters(lock);
}

bool message_queue::post(const MSG &m, kernel::engine_lock &lock) {
  if (!alive_) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (posted_.size() >= post_limit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  posted_.push_back(m);
  arrived(posted_bits, lock);
  return true;
}

void message_queue::post_quit(int exit_code, kernel::engine_lock &lock) {
  quit_pending_ = true;
  quit_code_ = exit_code;
  arrived(posted_bits, lock);
}

bool message_queue::add_sent(std::shared_ptr<sent_message> m, kernel::engine_lock &lock) {
  if (!alive_) return false;
  sent_.push_back(std::move(m));
  arrived(QS_SENDMESSAGE, lock);
  return true;
}

std::shared_ptr<sent_message> message_queue::take_sent() {
  if (sent_.empty()) return nullptr;
  auto m = std::move(sent_.front());
  sent_.pop_front();
  forget_departed();
  return m;
}

bool message_queue::take_posted(const message_filter &f, bool remove, MSG &out) {
  if (f.wants_posted) {
    // Looking is enough to clear these bits, even when no message matches or the message is left
    // in place.
    changed_ &= ~(QS_POSTMESSAGE | QS_TIMER);
    if (f.takes_every_id()) changed_ &= ~QS_ALLPOSTMESSAGE;
  }
  if (f.wants_sent) changed_ &= ~QS_SENDMESSAGE;
  if (!f.wants_posted) return false;
  for (auto it = posted_.begin(); it != posted_.end(); ++it) {
    if (!f.accepts(*it)) continue;
    out = *it;
    if (remove) {
      posted_.erase(it);
      forget_departed();
    }
    return true;
  }
  // A quit request is retrieved once no posted message matches, whatever
  // the window and id filters, as Windows documents for GetMessage.
  if (quit_pending_) {
    out = MSG{};
    out.message = WM_QUIT;
    // Going through LONG_PTR extends the sign, so exit code -1 fills the whole WPARAM with ones.
    out.wParam = static_cast<WPARAM>(static_cast<LONG_PTR>(quit_code_));
    out.time = message_time();
    if (remove) {
      quit_pending_ = false;
      forget_departed();
    }
    return true;
  }
  return false;
}

bool message_queue::take_timer(const message_filter &f, bool remove, MSG &out) {
  if (!f.wants_timers || f.foreign_window) return false;
  MSG candidate{};
  candidate.message = WM_TIMER;
  // The filter works on messages, so each expired timer is shown to it as the WM_TIMER it would
  // become; only the window differs between candidates.
  timer *t = timers_.first_expired([&](const timer &each) {
    candidate.hwnd = each.hwnd;
    return f.accepts(candidate);
  });
  if (!t) return false;
  out = MSG{};
  out.hwnd = t->hwnd;
  out.message = WM_TIMER;
  out.wParam = t->id;
  out.lParam = reinterpret_cast<LPARAM>(t->proc);
  out.time = message_time();
  if (remove) {
    t->expired = false;
    // The next interval counts from the removal, not from the old due time. A 100 ms timer due at
    // 1000 and removed at 1250 is next due at 1350, and the intervals missed between are not made
    // up.
    t->due_ms = timer_clock_ms() + t->interval_ms;
    forget_departed();
  }
  return true;
}

void message_queue::timers_changed(kernel::engine_lock &lock) {
  forget_departed();
  release_waiters(lock);
}

void message_queue::refresh_timers(kernel::engine_lock &lock) {
  if (timers_.expire(timer_clock_ms())) arrived(QS_TIMER, lock);
}

void message_queue::drop_window_messages(HWND hwnd) {
  std::erase_if(posted_, [hwnd](const MSG &m) { return m.hwnd == hwnd; });
  timers_.drop_window(hwnd);
  forget_departed();
}

std::deque<std::shared_ptr<sent_message>> message_queue::retire() {
  // A retired queue refuses post and add_sent, so no sender can be added after the unanswered ones
  // are handed over.
  alive_ = false;
  posted_.clear();
  timers_ = timer_list{};
  quit_pending_ = false;
  return std::move(sent_);
}

message_queue &current_queue() {
  if (!tl_queue) {
    kernel::current_thread();  // the record's end retires the queue
    auto q = std::make_shared<message_queue>(kernel::current_thread_id());
    kernel::engine_lock lock;
    queues()[q->owner()] = q;
    tl_queue = q.get();
  }
  return *tl_queue;
}

message_queue *queue_of_thread(DWORD thread_id, kernel::engine_lock &) {
  auto it = queues().find(thread_id);
  return it == queues().end() ? nullptr : it->second.get();
}

DWORD message_time() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Truncating to DWORD makes the count wrap after about 49.7 days; timer_clock_ms keeps 64 bits
  // for due times.
  return static_cast<DWORD>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

DWORD wait_with_timers(message_queue &q, std::span<kernel::waitable *const> objects, bool wait_all, DWORD timeout_ms,
                       DWORD queue_wake_mask, DWORD queue_changed_mask) {
  if (!((queue_wake_mask | queue_changed_mask) & QS_TIMER))
    return kernel::wait_for(objects, wait_all, timeout_ms, queue_wake_mask, queue_changed_mask);
  const uint64_t start = timer_clock_ms();
  for (;;) {
    std::optional<uint64_t> next;
    {
      kernel::engine_lock lock;
      q.refresh_timers(lock);
      next = q.timers().next_due();
    }
    const uint64_t now = timer_clock_ms();
    // Started at 1000 with a 500 ms timeout, at 1200 there are 300 ms left. If a timer is due at
    // 1350, the slice is 150 ms; it then runs out, and the next round marks the timer as due, so
    // that the wait can end with QS_TIMER.
    const uint64_t left = timeout_ms == INFINITE ? UINT64_MAX : (start + timeout_ms > now ? start + timeout_ms - now : 0);
    const uint64_t until_timer = next ? (*next > now ? *next - now : 0) : UINT64_MAX;
    const bool timer_first = until_timer < left;
    const DWORD slice = timer_first ? static_cast<DWORD>(until_timer) : timeout_ms == INFINITE ? INFINITE : static_cast<DWORD>(left);
    const DWORD r = kernel::wait_for(objects, wait_all, slice, queue_wake_mask, queue_changed_mask);
    // A timeout of a slice cut short for a timer is not the caller's timeout, so the loop goes
    // round again.
    if (r != WAIT_TIMEOUT || !timer_first) return r;
  }
}

void run_sent_message(sent_message &m) {
  // Answered even if the procedure ends the thread (ExitThread unwinds).
  struct answer_guard {
    sent_message &m;
    LRESULT result = 0;
    ~answer_guard() { m.complete(result); }
  } guard{m};
  // If the call unwinds, result is never assigned and the sender gets 0.
  guard.result = call_window_procedure(m.hwnd, m.message, m.wparam, m.lparam);
}

bool process_sent_messages() {
  message_queue &q = current_queue();
  bool ran = false;
  for (;;) {
    std::shared_ptr<sent_message> m;
    {
      kernel::engine_lock lock;
      // The lock covers only the removal. The procedure runs without it, so it can post, send or
      // drain this same queue itself.
      m = q.take_sent();
    }
    if (!m) return ran;
    ran = true;
    run_sent_message(*m);
  }
}

}  // namespace qm::user
