// How long a waiting thread spins before it sleeps in the kernel. A thread
// that was just given work (its last wait ended by an object, not by its
// time-out) spins first: the next request of a caller calling back to back
// comes within microseconds, and finding the thread awake saves a sleep and
// a wake-up on both sides. An idle thread sleeps at once. The budget is the
// thread's own and adapts: it grows when spinning, or a sleep shorter than
// the cap, found the work, and halves after a long sleep or a time-out, down
// to none. It never exceeds spin_budget::cap_ns, and on one processor it is
// always none (the thread spun for could not run).
#pragma once
#include <atomic>
#include <cstdint>

namespace qm::kernel {

std::uint64_t monotonic_ns();
// One pause of a spin loop.
void cpu_relax();
// The calling thread may run on more than one processor (read once a thread).
bool several_processors();

class spin_budget {
 public:
  static constexpr std::uint32_t cap_ns = 50'000;
  static constexpr std::uint32_t step_ns = 2'000;  // less than this is none

  spin_budget();

  // Nanoseconds to spin in the wait about to start.
  std::uint32_t next() const { return served_ ? budget_ns_ : 0; }

  enum class outcome { caught_spinning, woke, timed_out };
  // A wait that did not end at once has ended, `elapsed_ns` after it began.
  void ended(outcome how, std::uint64_t elapsed_ns);

 private:
  void grow();
  void shrink();

  std::uint32_t budget_ns_;
  bool served_ = false;
  bool can_spin_;
};

// Spins until `word` is no longer 0 (true) or the clock reaches `until_ns`
// (false): pauses in short runs, reading the clock between them, and past
// the first microseconds yields the processor between runs, so that on a
// loaded machine the thread being waited for gets to run.
bool spin_while_zero(const std::atomic<std::uint32_t> &word, std::uint64_t until_ns);

}  // namespace qm::kernel
