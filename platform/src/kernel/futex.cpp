/*
 * Provides the timed sleep and wake-up that the wait engine builds on. A relative time-out is
 * turned once into an absolute monotonic time, which can then be passed unchanged to repeated
 * futex waits on the same word.
 */
#include "kernel/futex.h"

#include <cerrno>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::kernel {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

namespace {
std::uint32_t *raw(std::atomic<std::uint32_t> &word) { return reinterpret_cast<std::uint32_t *>(&word); }

timespec now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}
}  // namespace

deadline deadline::after_ms(std::uint32_t ms) {
  deadline d;
  if (ms == 0xFFFFFFFFu) return d;
  d.never_ = false;
  d.at_ = now();
  // For 1500 ms from 10 s 700,000,000 ns, the sums give 11 s 1,200,000,000 ns, and the carry below
  // makes that 12 s 200,000,000 ns. The kernel rejects a nanosecond part of a full second or more.
  d.at_.tv_sec += ms / 1000;
  d.at_.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (d.at_.tv_nsec >= 1000000000L) {
    d.at_.tv_nsec -= 1000000000L;
    ++d.at_.tv_sec;
  }
  return d;
}

bool deadline::passed() const {
  if (never_) return false;
  timespec t = now();
  return t.tv_sec > at_.tv_sec || (t.tv_sec == at_.tv_sec && t.tv_nsec >= at_.tv_nsec);
}

bool futex_wait(std::atomic<std::uint32_t> &word, std::uint32_t expected, const deadline &until) {
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time, so retries after
  // spurious wake-ups never stretch the time-out.
  long rc = syscall(SYS_futex, raw(word), FUTEX_WAIT_BITSET_PRIVATE, expected, until.as_timespec(), nullptr,
                    FUTEX_BITSET_MATCH_ANY);
  // A changed word or a signal also gives true, so the caller must look at the word again.
  return !(rc == -1 && errno == ETIMEDOUT);
}

void futex_wake_one(std::atomic<std::uint32_t> &word) {
  syscall(SYS_futex, raw(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace qm::kernel
