// The one wait engine of the layer. Every thread that waits owns a waiter
// (a futex word); every waitable object keeps the list of wait blocks of the
// threads waiting on it. All waitable state and all lists are guarded by one
// engine lock, held for short bounded sections only, which is what makes a
// wait-all atomic: objects are acquired (auto-reset events consumed) only at
// the moment every one of them is signalled.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "kernel/futex.h"
#include "kernel/object.h"
#include "kernel/spin.h"

namespace qm::kernel {

class waiter;
class waitable;
class engine_lock;

struct wait_block {
  waiter *owner = nullptr;
  waitable *target = nullptr;
  unsigned index = 0;
  wait_block *prev = nullptr;
  wait_block *next = nullptr;
};

// A thread's waiting state. Reference-counted by hand so that a thread that
// releases a waiter can wake it after dropping the engine lock even if the
// waiting thread has meanwhile returned and ended.
class waiter {
 public:
  static waiter *create() { return new waiter; }
  void add_ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // The message-queue condition of the current wait (engine lock held):
  // queue status bits that satisfy it when present, and when new.
  DWORD queue_wake_mask = 0;
  DWORD queue_changed_mask = 0;

 private:
  waiter() = default;
  friend class waitable;
  friend class engine_lock;
  friend DWORD wait_for(std::span<waitable *const>, bool, DWORD, DWORD, DWORD);

  // The word a wait spins and sleeps on: 0 while it spins, asleep once it
  // sleeps (only then does a release need a kernel wake), released once an
  // object satisfied it.
  static constexpr std::uint32_t spinning = 0, released = 1, asleep = 2;

  std::atomic<int> refs_{1};
  std::atomic<std::uint32_t> word_{spinning};
  spin_budget spin_;
  wait_block *blocks_ = nullptr;
  unsigned count_ = 0;
  bool wait_all_ = false;
  int result_ = -1;  // index that satisfied the wait (0 for wait-all)
};

// Holds the engine lock; wakes the waiters released under it after unlocking.
class engine_lock {
 public:
  engine_lock();
  ~engine_lock();
  engine_lock(const engine_lock &) = delete;
  engine_lock &operator=(const engine_lock &) = delete;
  void wake_later(waiter &w);

 private:
  std::unique_lock<std::mutex> lock_;
  waiter *inline_[4];
  unsigned inline_count_ = 0;
  std::vector<waiter *> more_;
};

// A kernel object a thread can wait on.
class waitable : public object {
 public:
  // Both with the engine lock held.
  virtual bool signaled_for(const waiter &w) const = 0;
  virtual void consume(waiter &) {}  // a wait is satisfied by this object

 protected:
  // After the state may have become signalled, with the engine lock held:
  // satisfies the waits it now can, in the order they started.
  void release_waiters(engine_lock &lock);

 private:
  friend DWORD wait_for(std::span<waitable *const>, bool, DWORD, DWORD, DWORD);
  void link(wait_block &b);
  void unlink(wait_block &b);
  wait_block *head_ = nullptr;
  wait_block *tail_ = nullptr;
};

// The calling thread's waiter.
waiter &current_waiter();

// Waits for any (or all) of the objects; the index that satisfied the wait
// (0 for wait-all), or WAIT_TIMEOUT. The queue masks feed the predicate of a
// message queue among the objects. At most MAXIMUM_WAIT_OBJECTS + 1 objects.
DWORD wait_for(std::span<waitable *const> objects, bool wait_all, DWORD timeout_ms, DWORD queue_wake_mask = 0,
               DWORD queue_changed_mask = 0);

// The waitable objects behind a caller's handle array, held for a wait.
class wait_list {
 public:
  // False with the Win32 error set (ERROR_INVALID_HANDLE for a handle that
  // is not open or names nothing waitable; ERROR_INVALID_PARAMETER for an
  // object given twice to a wait-all).
  bool resolve(DWORD count, const HANDLE *handles, bool wait_all);
  void add(waitable *extra) { raw_[count_++] = extra; }
  std::span<waitable *const> objects() const { return {raw_, count_}; }

 private:
  std::vector<std::shared_ptr<waitable>> held_;  // allocates only when there are handles
  waitable *raw_[MAXIMUM_WAIT_OBJECTS + 1];
  std::size_t count_ = 0;
};

// Handles with the current-process and current-thread pseudo handles resolved.
std::shared_ptr<object> resolve_handle(HANDLE h);

}  // namespace qm::kernel
