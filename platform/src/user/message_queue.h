// The thread message queue. A thread gets its queue from its first message
// call and loses it when it ends. The queue is a waitable object of the wait
// engine, and all its state is guarded by the engine lock, so that a post
// that wakes the owner is one kernel wake.
//
// Status bits, as Windows keeps them:
// - present bits: what the queue holds now (QS_POSTMESSAGE and
//   QS_ALLPOSTMESSAGE while posted messages or a quit request wait,
//   QS_SENDMESSAGE while messages sent from other threads wait, QS_TIMER
//   while a timer is due);
// - changed bits: what arrived since the owner last looked and is still
//   queued. PeekMessage and GetMessage clear QS_POSTMESSAGE and
//   QS_SENDMESSAGE whatever their filter, QS_ALLPOSTMESSAGE only when their
//   id range takes every message (0..0), whatever their window filter;
//   GetQueueStatus clears the bits it is asked about; a kind of message no
//   longer queued is no longer new. QS_TIMER is new when a timer becomes
//   due and, like QS_POSTMESSAGE, seen by a look that takes posted ones.
// Timers become due on the clock, not by an event: whoever reads or waits
// on the queue first brings them up to date (refresh_timers).
// A wait with MWMO_INPUTAVAILABLE is satisfied by present bits, any wait by
// changed bits (see msg_wait.cpp).
#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "kernel/wait_engine.h"
#include "user/timer.h"

namespace qm::user {

class sent_message;

struct message_filter {
  // Messages for these windows (a window and its descendants), or all when
  // empty and not thread_only.
  std::vector<HWND> windows;
  bool foreign_window = false;  // a window of another thread: nothing matches
  bool thread_only = false;  // (HWND)-1: only messages posted with no window
  UINT min = 0, max = 0;     // 0, 0: every id
  bool wants_posted = true;  // PM_QS_* in PeekMessage's flags
  bool wants_sent = true;
  bool wants_timers = true;

  bool takes_every_id() const { return (min == 0 && max == 0) || (min == 0 && max == 0xFFFFFFFFu); }
  bool accepts(const MSG &m) const;
};

class message_queue final : public kernel::waitable {
 public:
  static constexpr std::size_t post_limit = 10000;  // Windows' default per-queue quota

  explicit message_queue(DWORD owner) : owner_(owner) {}
  DWORD owner() const { return owner_; }

  // All below with the engine lock held.
  bool signaled_for(const kernel::waiter &w) const override;
  DWORD present_bits() const;
  // False with the Win32 error set when the queue is full or gone.
  bool post(const MSG &m, kernel::engine_lock &lock);
  void post_quit(int exit_code, kernel::engine_lock &lock);
  bool add_sent(std::shared_ptr<sent_message> m, kernel::engine_lock &lock);
  std::shared_ptr<sent_message> take_sent();
  // Looks at the queue as PeekMessage does: clears changed bits, then finds
  // the first posted message the filter accepts, else a pending WM_QUIT
  // (which no filter holds back).
  bool take_posted(const message_filter &f, bool remove, MSG &out);
  // A WM_TIMER for the first due timer the filter accepts; removing it
  // starts the timer's next interval.
  bool take_timer(const message_filter &f, bool remove, MSG &out);
  timer_list &timers() { return timers_; }
  // After a timer was set or killed: the bits follow, waits re-check.
  void timers_changed(kernel::engine_lock &lock);
  // Marks the timers that ran out as due (QS_TIMER new when any did).
  void refresh_timers(kernel::engine_lock &lock);
  DWORD changed_bits() const { return changed_; }
  void clear_changed(DWORD bits) { changed_ &= ~bits; }
  void drop_window_messages(HWND hwnd);
  // The owner has ended: its messages are dropped, its senders answered.
  std::deque<std::shared_ptr<sent_message>> retire();

 private:
  void arrived(DWORD bits, kernel::engine_lock &lock);
  void forget_departed() {
    changed_ &= present_bits() | ~(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_SENDMESSAGE | QS_TIMER);
  }

  const DWORD owner_;
  bool alive_ = true;
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<sent_message>> sent_;
  timer_list timers_;
  bool quit_pending_ = false;
  int quit_code_ = 0;
  DWORD changed_ = 0;
};

// The calling thread's queue, created on first use.
message_queue &current_queue();
// The queue of a thread that has one, or null; engine lock held.
message_queue *queue_of_thread(DWORD thread_id, kernel::engine_lock &lock);

// A millisecond clock for MSG::time, as GetTickCount counts.
DWORD message_time();

// kernel::wait_for on objects that include the calling thread's queue q,
// woken as well when one of q's timers becomes due and the masks ask for
// QS_TIMER. A timer set for this thread's window from another thread while
// it waits is seen when the wait next wakes.
DWORD wait_with_timers(message_queue &q, std::span<kernel::waitable *const> objects, bool wait_all, DWORD timeout_ms,
                       DWORD queue_wake_mask, DWORD queue_changed_mask);

// Runs the window procedure of a message another thread sent to this one,
// and answers the sender.
void run_sent_message(sent_message &m);
// Runs every message other threads have sent to this one; true if any.
bool process_sent_messages();

}  // namespace qm::user
