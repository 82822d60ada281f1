// Little-endian fixed-width fields of the signature data: a writer that
// appends them to a byte vector and a reader that takes them from a span,
// refusing to read past its end. Both throw `refusal`, which the format's
// entry points turn into their error text.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmere::sigdata::detail {

struct refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class byte_writer {
 public:
  explicit byte_writer(std::vector<uint8_t> &out) : out_(out) {}

  void u16(uint16_t v) { little(v, 2); }
  void i16(int16_t v) { little(uint16_t(v), 2); }
  void u32(uint32_t v) { little(v, 4); }
  void i32(int32_t v) { little(uint32_t(v), 4); }
  void i64(int64_t v) { little(uint64_t(v), 8); }
  void f32(float v) { little(std::bit_cast<uint32_t>(v), 4); }
  void f64(double v) { little(std::bit_cast<uint64_t>(v), 8); }
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // A count of UTF-16 units, then the units.
  void text(const std::u16string &t) {
    u32(uint32_t(t.size()));
    for (char16_t c : t) u16(c);
  }
  size_t size() const { return out_.size(); }
  // Writes a u32 at `at`, a length known only once its payload is out.
  void patch_u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = uint8_t(v >> (8 * i));
  }

 private:
  void little(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  std::vector<uint8_t> &out_;
};

class byte_reader {
 public:
  // `where` opens every refusal text ("section ink (0x0001) at offset 8").
  byte_reader(std::span<const uint8_t> data, std::string where) : data_(data), where_(std::move(where)) {}

  uint16_t u16() { return uint16_t(little(2)); }
  int16_t i16() { return int16_t(uint16_t(little(2))); }
  uint32_t u32() { return uint32_t(little(4)); }
  int32_t i32() { return int32_t(uint32_t(little(4))); }
  int64_t i64() { return int64_t(little(8)); }
  float f32() { return std::bit_cast<float>(uint32_t(little(4))); }
  double f64() { return std::bit_cast<double>(little(8)); }
  std::vector<uint8_t> bytes(size_t n) {
    need(n, "bytes");
    std::vector<uint8_t> b(data_.begin() + pos_, data_.begin() + pos_ + n);
    pos_ += n;
    return b;
  }
  std::u16string text(size_t max_units, const char *what) {
    uint32_t n = u32();
    if (n > max_units)
      fail(std::string(what) + " has " + std::to_string(n) + " UTF-16 units, more than " +
           std::to_string(max_units));
    need(size_t(n) * 2, what);
    std::u16string t(n, u'\0');
    for (char16_t &c : t) c = char16_t(little(2));
    return t;
  }
  size_t remaining() const { return data_.size() - pos_; }
  size_t offset() const { return pos_; }
  // A payload must end where its fields end.
  void expect_end() const {
    if (remaining() != 0) fail("has " + std::to_string(remaining()) + " bytes past its last field");
  }
  [[noreturn]] void fail(const std::string &what) const { throw refusal(where_ + ": " + what); }

 private:
  void need(size_t n, const char *what) const {
    if (n > remaining())
      fail("ends early: " + std::string(what) + " needs " + std::to_string(n) + " bytes at payload offset " +
           std::to_string(pos_) + ", " + std::to_string(remaining()) + " remain");
  }
  uint64_t little(int n) {
    need(size_t(n), "a field");
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += size_t(n);
    return v;
  }
  std::span<const uint8_t> data_;
  std::string where_;
  size_t pos_ = 0;
};

}  // namespace quillmere::sigdata::detail
