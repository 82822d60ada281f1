// Little-endian fixed-width fields of the signature data: a writer that
// appends them to a byte vector and a reader that takes them from a span,
// refusing to read past its end. Both throw `refusal`, which the format's
// entry points turn into their error text. A stroke's points go as one run:
// one bounds check, and on a little-endian machine with both channels one
// memcpy, the points' layout in memory being the stored one.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/ink.h"

namespace quillmere::sigdata::detail {

struct refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr bool little_endian = std::endian::native == std::endian::little;

template <typename U> constexpr U byte_swapped(U v) {
  U out = 0;
  for (size_t i = 0; i < sizeof(U); ++i) out = U(out << 8 | ((v >> (8 * i)) & 0xFF));
  return out;
}

// An unsigned integer between memory and its stored, little-endian form.
template <typename U> inline void store_little(uint8_t *at, U v) {
  static_assert(std::is_unsigned_v<U>);
  if constexpr (!little_endian) v = byte_swapped(v);
  std::memcpy(at, &v, sizeof v);
}
template <typename U> inline U load_little(const uint8_t *at) {
  static_assert(std::is_unsigned_v<U>);
  U v;
  std::memcpy(&v, at, sizeof v);
  if constexpr (!little_endian) v = byte_swapped(v);
  return v;
}

using quillmere::ink::pen_point;
// With both channels a point is stored as it lies in memory: x, y, pressure, time.
constexpr bool points_stored_as_in_memory = little_endian && sizeof(pen_point) == 24 &&
                                            offsetof(pen_point, y) == 8 && offsetof(pen_point, pressure) == 16 &&
                                            offsetof(pen_point, time_ms) == 20;
static_assert(std::is_trivially_copyable_v<pen_point>);
constexpr uint32_t both_channels = quillmere::ink::channel_pressure | quillmere::ink::channel_time;

// The bytes of each point with these channel bits.
inline size_t point_bytes(uint32_t channels) {
  return 16 + ((channels & quillmere::ink::channel_pressure) ? 4 : 0) +
         ((channels & quillmere::ink::channel_time) ? 4 : 0);
}

class byte_writer {
 public:
  explicit byte_writer(std::vector<uint8_t> &out) : out_(out) {}

  void u16(uint16_t v) { little(v); }
  void i16(int16_t v) { little(uint16_t(v)); }
  void u32(uint32_t v) { little(v); }
  void i32(int32_t v) { little(uint32_t(v)); }
  void i64(int64_t v) { little(uint64_t(v)); }
  void bytes(std::span<const uint8_t> b) { append(b.data(), b.size()); }
  // A count of UTF-16 units, then the units.
  void text(const std::u16string &t) {
    u32(uint32_t(t.size()));
    if constexpr (little_endian) {
      append(t.data(), t.size() * 2);
    } else {
      for (char16_t c : t) u16(c);
    }
  }
  // A stroke's points, with the fields of these channels.
  void points(const std::vector<pen_point> &points, uint32_t channels) {
    if (points_stored_as_in_memory && channels == both_channels) {
      append(points.data(), points.size() * sizeof(pen_point));
      return;
    }
    // Packed a block at a time, then appended as one run.
    const bool pressure = channels & quillmere::ink::channel_pressure, time = channels & quillmere::ink::channel_time;
    uint8_t block[256 * 24];
    size_t used = 0;
    for (const pen_point &pt : points) {
      uint8_t *at = block + used;
      store_little(at, std::bit_cast<uint64_t>(pt.x));
      store_little(at + 8, std::bit_cast<uint64_t>(pt.y));
      at += 16;
      if (pressure) store_little(at, std::bit_cast<uint32_t>(pt.pressure)), at += 4;
      if (time) store_little(at, pt.time_ms), at += 4;
      used = size_t(at - block);
      if (used + 24 > sizeof block) append(block, std::exchange(used, 0));
    }
    append(block, used);
  }
  size_t size() const { return out_.size(); }
  // Writes a u32 at `at`, a length known only once its payload is out.
  void patch_u32(size_t at, uint32_t v) { store_little(out_.data() + at, v); }

 private:
  template <typename U> void little(U v) {
    uint8_t b[sizeof(U)];
    store_little(b, v);
    append(b, sizeof b);
  }
  void append(const void *from, size_t n) {
    const auto *p = static_cast<const uint8_t *>(from);
    out_.insert(out_.end(), p, p + n);
  }
  std::vector<uint8_t> &out_;
};

class byte_reader {
 public:
  // `where` opens every refusal text ("section ink (0x0001) at offset 8").
  byte_reader(std::span<const uint8_t> data, std::string where) : data_(data), where_(std::move(where)) {}

  uint16_t u16() { return little<uint16_t>(); }
  int16_t i16() { return int16_t(little<uint16_t>()); }
  uint32_t u32() { return little<uint32_t>(); }
  int32_t i32() { return int32_t(little<uint32_t>()); }
  int64_t i64() { return int64_t(little<uint64_t>()); }
  std::vector<uint8_t> bytes(size_t n) {
    const uint8_t *p = take(n, "bytes");
    return std::vector<uint8_t>(p, p + n);
  }
  std::u16string text(size_t max_units, const char *what) {
    uint32_t n = u32();
    if (n > max_units)
      fail(std::string(what) + " has " + std::to_string(n) + " UTF-16 units, more than " +
           std::to_string(max_units));
    const uint8_t *p = take(size_t(n) * 2, what);
    std::u16string t(n, u'\0');
    if constexpr (little_endian) {
      std::memcpy(t.data(), p, size_t(n) * 2);
    } else {
      for (size_t i = 0; i < n; ++i) t[i] = char16_t(load_little<uint16_t>(p + 2 * i));
    }
    return t;
  }
  // `count` points with the fields of these channels; the caller has held
  // `count` to the bounds. Into `out` as it is: a vector of the right size
  // already (a record read again) is neither reallocated nor filled first.
  void points(size_t count, uint32_t channels, std::vector<pen_point> &out) {
    const uint8_t *p = take(count * point_bytes(channels), "the points");
    out.resize(count);
    if (points_stored_as_in_memory && channels == both_channels) {
      if (count) std::memcpy(out.data(), p, count * sizeof(pen_point));
    } else if (channels & quillmere::ink::channel_pressure) {
      (channels & quillmere::ink::channel_time) ? decode<true, true>(p, out) : decode<true, false>(p, out);
    } else {
      (channels & quillmere::ink::channel_time) ? decode<false, true>(p, out) : decode<false, false>(p, out);
    }
  }
  size_t remaining() const { return data_.size() - pos_; }
  size_t offset() const { return pos_; }
  // A payload must end where its fields end.
  void expect_end() const {
    if (remaining() != 0) fail("has " + std::to_string(remaining()) + " bytes past its last field");
  }
  [[noreturn]] void fail(const std::string &what) const { throw refusal(where_ + ": " + what); }

 private:
  // The next n bytes, after the one bounds check.
  const uint8_t *take(size_t n, const char *what) {
    if (n > remaining())
      fail("ends early: " + std::string(what) + " needs " + std::to_string(n) + " bytes at payload offset " +
           std::to_string(pos_) + ", " + std::to_string(remaining()) + " remain");
    const uint8_t *p = data_.data() + pos_;
    pos_ += n;
    return p;
  }
  template <typename U> U little() { return load_little<U>(take(sizeof(U), "a field")); }
  template <bool pressure, bool time> static void decode(const uint8_t *p, std::vector<pen_point> &out) {
    for (pen_point &pt : out) {
      pt.x = std::bit_cast<double>(load_little<uint64_t>(p));
      pt.y = std::bit_cast<double>(load_little<uint64_t>(p + 8));
      p += 16;
      pt.pressure = pressure ? std::bit_cast<float>(load_little<uint32_t>(p)) : 1.0f;
      p += pressure ? 4 : 0;
      pt.time_ms = time ? load_little<uint32_t>(p) : 0;
      p += time ? 4 : 0;
    }
  }
  std::span<const uint8_t> data_;
  std::string where_;
  size_t pos_ = 0;
};

}  // namespace quillmere::sigdata::detail
