// Arguments for fuzzing the printf-like formatters. Every argument is a
// pointer-sized value that is at once a short, terminated string (narrow and
// wide) and, in its low 32 bits, an even number the input picks (0..65534;
// even, so that a wide string is aligned): whatever conversion a fuzzed
// format applies to an argument, it reads safe memory, and a '*' width stays
// within bounds the input controls.
#pragma once
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz {

class safe_arguments {
 public:
  static const safe_arguments &get() {
    static const safe_arguments pool;
    return pool;
  }

  // The argument whose number is `n` rounded down to even.
  uint64_t value(uint16_t n) const { return base_ + (n & ~1u); }

  // Reads the next number from the input (0 once it is used up).
  static uint16_t take(const uint8_t *&data, size_t &size) {
    uint16_t n = 0;
    if (size >= 2) {
      std::memcpy(&n, data, 2);
      data += 2;
      size -= 2;
    }
    return n;
  }

  safe_arguments(const safe_arguments &) = delete;
  safe_arguments &operator=(const safe_arguments &) = delete;

 private:
  static constexpr uint64_t four_gib = uint64_t(1) << 32;
  static constexpr size_t text_bytes = 0x20000;  // past the last number's string

  // Text at a 4 GiB boundary, so that an address's low 32 bits are its offset.
  safe_arguments() {
    void *reserved = mmap(nullptr, four_gib + text_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) std::abort();
    base_ = (reinterpret_cast<uint64_t>(reserved) + four_gib - 1) & ~(four_gib - 1);
    auto *text = reinterpret_cast<uint8_t *>(base_);
    if (mprotect(text, text_bytes, PROT_READ | PROT_WRITE)) std::abort();
    // Blocks of 16 bytes: ASCII, UTF-8 of several lengths, an encoded
    // surrogate, then four zero bytes that end a narrow or a wide string
    // started at any even offset.
    static const uint8_t block[16] = {'a', 'b', 0xC3, 0xA9, 0xED, 0xA0, 0x80, 0xF0, 0x9F, 0x98, 0x80, 'z', 0, 0, 0, 0};
    for (size_t i = 0; i < text_bytes; i += sizeof block) std::memcpy(text + i, block, sizeof block);
    mprotect(text, text_bytes, PROT_READ);
  }

  uint64_t base_ = 0;
};

}  // namespace fuzz
