#include "kernel/wait_engine.h"

#include <algorithm>

namespace qm::kernel {

namespace {
// Trivially destructible, so it stays usable while the process exits.
constinit std::mutex engine_mutex;
constexpr int lock_spins = 200;

// Engine lock held. Satisfies the wait at once if it can.
int try_satisfy(waiter &me, std::span<waitable *const> objects, bool wait_all) {
  if (!wait_all) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->signaled_for(me)) {
        objects[i]->consume(me);
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  for (waitable *o : objects)
    if (!o->signaled_for(me)) return -1;
  for (waitable *o : objects) o->consume(me);
  return 0;
}
}  // namespace

engine_lock::engine_lock() : lock_(engine_mutex, std::defer_lock) {
  // Held for short sections only: a thread that finds it taken tries again
  // a little before it sleeps on it. A waiter woken by a release wants it at
  // once, while the releasing thread still holds it.
  for (int i = 0; i < lock_spins && several_processors(); ++i) {
    if (lock_.try_lock()) return;
    cpu_relax();
  }
  lock_.lock();
}

engine_lock::~engine_lock() {
  lock_.unlock();
  auto wake = [](waiter *w) {
    futex_wake_one(w->word_);
    w->release();
  };
  for (unsigned i = 0; i < inline_count_; ++i) wake(inline_[i]);
  for (waiter *w : more_) wake(w);
}

void engine_lock::wake_later(waiter &w) {
  w.add_ref();
  if (inline_count_ < std::size(inline_))
    inline_[inline_count_++] = &w;
  else
    more_.push_back(&w);
}

void waitable::link(wait_block &b) {
  b.prev = tail_;
  b.next = nullptr;
  (tail_ ? tail_->next : head_) = &b;
  tail_ = &b;
}

void waitable::unlink(wait_block &b) {
  (b.prev ? b.prev->next : head_) = b.next;
  (b.next ? b.next->prev : tail_) = b.prev;
  b.prev = b.next = nullptr;
}

void waitable::release_waiters(engine_lock &lock) {
  for (wait_block *b = head_; b; b = b->next) {
    waiter &w = *b->owner;
    if (w.result_ >= 0 || !signaled_for(w)) continue;
    if (!w.wait_all_) {
      consume(w);
      w.result_ = static_cast<int>(b->index);
    } else {
      bool all = true;
      for (unsigned i = 0; i < w.count_ && all; ++i) all = w.blocks_[i].target->signaled_for(w);
      if (!all) continue;
      for (unsigned i = 0; i < w.count_; ++i) w.blocks_[i].target->consume(w);
      w.result_ = 0;
    }
    // A waiter still spinning sees the word itself; one asleep needs waking.
    if (w.word_.exchange(waiter::released, std::memory_order_acq_rel) == waiter::asleep) lock.wake_later(w);
  }
}

DWORD wait_for(std::span<waitable *const> objects, bool wait_all, DWORD timeout_ms, DWORD queue_wake_mask,
               DWORD queue_changed_mask) {
  waiter &me = current_waiter();
  wait_block blocks[MAXIMUM_WAIT_OBJECTS + 1];
  const unsigned n = static_cast<unsigned>(objects.size());
  {
    engine_lock lock;
    me.queue_wake_mask = queue_wake_mask;
    me.queue_changed_mask = queue_changed_mask;
    if (int r = try_satisfy(me, objects, wait_all); r >= 0) return static_cast<DWORD>(r);
    if (timeout_ms == 0) return WAIT_TIMEOUT;
    me.result_ = -1;
    me.word_.store(waiter::spinning, std::memory_order_relaxed);
    me.blocks_ = blocks;
    me.count_ = n;
    me.wait_all_ = wait_all;
    for (unsigned i = 0; i < n; ++i) {
      blocks[i].owner = &me;
      blocks[i].target = objects[i];
      blocks[i].index = i;
      objects[i]->link(blocks[i]);
    }
  }
  // The deadline is taken before the spin, which is part of the time-out.
  const deadline until = deadline::after_ms(timeout_ms);
  const std::uint64_t began = monotonic_ns();
  std::uint64_t spin = me.spin_.next();
  if (timeout_ms != INFINITE) spin = std::min<std::uint64_t>(spin, std::uint64_t{timeout_ms} * 1'000'000u);
  const bool caught = spin && spin_while_zero(me.word_, began + spin);
  std::uint32_t expected = waiter::spinning;
  if (!caught && me.word_.compare_exchange_strong(expected, waiter::asleep, std::memory_order_acq_rel)) {
    while (me.word_.load(std::memory_order_acquire) == waiter::asleep)
      if (!futex_wait(me.word_, waiter::asleep, until)) break;
  }

  engine_lock lock;
  for (unsigned i = 0; i < n; ++i) objects[i]->unlink(blocks[i]);
  me.blocks_ = nullptr;
  me.count_ = 0;
  const int r = me.result_;  // may have been satisfied just as the time ran out
  me.result_ = -1;
  using outcome = spin_budget::outcome;
  me.spin_.ended(r < 0 ? outcome::timed_out : caught ? outcome::caught_spinning : outcome::woke, monotonic_ns() - began);
  return r >= 0 ? static_cast<DWORD>(r) : WAIT_TIMEOUT;
}

bool wait_list::resolve(DWORD count, const HANDLE *handles, bool wait_all) {
  held_.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto obj = std::dynamic_pointer_cast<waitable>(resolve_handle(handles[i]));
    if (!obj) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (wait_all) {
      for (std::size_t j = 0; j < count_; ++j) {
        if (raw_[j] == obj.get()) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return false;
        }
      }
    }
    raw_[count_++] = obj.get();
    held_.push_back(std::move(obj));
  }
  return true;
}

}  // namespace qm::kernel
