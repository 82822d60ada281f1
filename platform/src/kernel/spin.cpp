/*
 * Decides how long a waiting thread spins and does the spinning. Each wait asks its budget for a
 * length, spins on its word for that long, and reports how the wait ended so that the budget can
 * grow or shrink.
 */
#include "kernel/spin.h"

#include <sched.h>
#include <time.h>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#  include <immintrin.h>
#  define QM_CPU_RELAX() _mm_pause()
#elif defined(__aarch64__)
#  define QM_CPU_RELAX() __asm__ __volatile__("yield")
#else
#  define QM_CPU_RELAX() ((void)0)
#endif

namespace qm::kernel {

namespace {
// Spinning past this yields between runs of pauses.
constexpr std::uint64_t yield_after_ns = 20'000;
constexpr int pauses_per_look = 32;
}  // namespace

bool several_processors() {
  // Cached because engine_lock asks on each turn of its spin loop. A failed query counts as one
  // processor, which turns spinning off.
  thread_local const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    return CPU_COUNT(&set) > 1;
  }();
  return several;
}

void cpu_relax() { QM_CPU_RELAX(); }

std::uint64_t monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

spin_budget::spin_budget() : can_spin_(several_processors()) { budget_ns_ = can_spin_ ? cap_ns : 0; }

void spin_budget::grow() {
  // From none the budget goes 2,000, 4,000, 8,000, 16,000, 32,000, then 50,000 ns; step_ns is what
  // lets it leave zero.
  if (can_spin_) budget_ns_ = std::min(cap_ns, std::max(step_ns, budget_ns_ * 2));
}

void spin_budget::shrink() {
  budget_ns_ /= 2;
  // From the cap: 25,000, 12,500, 6,250, 3,125, then 1,562, which is below step_ns and becomes 0.
  if (budget_ns_ < step_ns) budget_ns_ = 0;
}

void spin_budget::ended(outcome how, std::uint64_t elapsed_ns) {
  served_ = how != outcome::timed_out;
  // A sleep that ended within the cap would have been caught by a longer spin.
  if (how == outcome::caught_spinning || (how == outcome::woke && elapsed_ns <= cap_ns)) grow();
  else shrink();
}

bool spin_while_zero(const std::atomic<std::uint32_t> &word, std::uint64_t until_ns) {
  const std::uint64_t start = monotonic_ns();
  for (;;) {
    for (int i = 0; i < pauses_per_look; ++i) {
      if (word.load(std::memory_order_acquire) != 0) return true;
      cpu_relax();
    }
    const std::uint64_t now = monotonic_ns();
    // One last look catches a word set after the final run of pauses.
    if (now >= until_ns) return word.load(std::memory_order_acquire) != 0;
    if (now - start >= yield_after_ns) sched_yield();
  }
}

}  // namespace qm::kernel
