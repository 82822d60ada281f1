// The input field's wiped buffers: nothing here needs more than wipe(),
// which each build gives from its own library (OpenSSL's cleanse here,
// SecureZeroMemory in the Windows build).
#include <algorithm>

#include "input_sealing.h"

namespace quillmere::components::wizard {

void wiped_bytes::assign(std::span<const unsigned char> bytes) {
  clear();
  bytes_.assign(bytes.begin(), bytes.end());
}

void wiped_bytes::clear() {
  wipe(bytes_.data(), bytes_.size());
  bytes_.clear();
  bytes_.shrink_to_fit();
}

void typed_text::append(std::u16string_view character) {
  if (used_ + character.size() > units_.size()) {
    std::vector<char16_t> larger(std::max<std::size_t>(16, 2 * (used_ + character.size())));
    std::copy_n(units_.data(), used_, larger.data());
    wipe(units_.data(), units_.size() * sizeof(char16_t));
    units_.swap(larger);
  }
  std::copy(character.begin(), character.end(), units_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ += character.size();
  ++characters_;
}

bool typed_text::remove_last() {
  if (used_ == 0) return false;
  std::size_t n = 1;
  // A trailing low surrogate after a high one: the pair goes together.
  if (used_ >= 2 && units_[used_ - 1] >= 0xDC00 && units_[used_ - 1] <= 0xDFFF && units_[used_ - 2] >= 0xD800 &&
      units_[used_ - 2] <= 0xDBFF)
    n = 2;
  used_ -= n;
  wipe(units_.data() + used_, n * sizeof(char16_t));
  --characters_;
  return true;
}

void typed_text::clear() {
  wipe(units_.data(), units_.size() * sizeof(char16_t));
  units_.clear();
  units_.shrink_to_fit();
  used_ = 0;
  characters_ = 0;
}

}  // namespace quillmere::components::wizard
