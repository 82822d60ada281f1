// The one place the layer sleeps in the kernel: a futex word per waiter.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>

namespace qm::kernel {

// An absolute point on the monotonic clock, or "never".
class deadline {
 public:
  static deadline after_ms(std::uint32_t ms);  // INFINITE (0xFFFFFFFF) gives never
  bool is_never() const { return never_; }
  bool passed() const;
  const timespec *as_timespec() const { return never_ ? nullptr : &at_; }

 private:
  bool never_ = true;
  timespec at_{};
};

// Sleeps while word == expected, until woken, spuriously, or until the
// deadline; false once the deadline has passed.
bool futex_wait(std::atomic<std::uint32_t> &word, std::uint32_t expected, const deadline &until);
void futex_wake_one(std::atomic<std::uint32_t> &word);

}  // namespace qm::kernel
