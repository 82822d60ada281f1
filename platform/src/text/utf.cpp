// The layer's one UTF-8/UTF-16 codec, over the code-point steps of utf.h.
#include "text/utf.h"

namespace qm::text {
namespace {

// Appends s converted; false at the first ill-formed sequence when strict.
bool append_utf16(std::string_view s, std::u16string &out, bool strict) {
  // One reservation is enough: a sequence never gives more UTF-16 units than it has bytes, since
  // even four bytes become just two units.
  out.reserve(out.size() + s.size());
  for (size_t i = 0; i < s.size();) {
    // The remaining length is passed instead of a negative one, so an embedded zero is converted
    // like any other character and does not end the text.
    const auto step = next_utf8(s.data() + i, static_cast<int32_t>(s.size() - i));
    char32_t c = step.value < 0 ? replacement_char : static_cast<char32_t>(step.value);
    // Text before the bad sequence is already in out; the strict callers drop it and return
    // nullopt.
    if (step.value < 0 && strict) return false;
    char16_t units[2];
    out.append(units, put_utf16(c, units));
    i += step.units;
  }
  return true;
}

bool append_utf8(std::u16string_view s, std::string &out, bool strict) {
  // This is only a first estimate: one UTF-16 unit can need three bytes, as U+20AC does, and the
  // string then grows as it is appended to.
  out.reserve(out.size() + s.size());
  for (size_t i = 0; i < s.size();) {
    const auto step = next_utf16(s.data() + i, static_cast<int32_t>(s.size() - i));
    char32_t c = step.value < 0 ? replacement_char : static_cast<char32_t>(step.value);
    if (step.value < 0 && strict) return false;
    char bytes[4];
    out.append(bytes, put_utf8(c, bytes));
    i += step.units;
  }
  return true;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  append_utf16(s, out, false);
  return out;
}

std::optional<std::u16string> utf8_to_utf16_strict(std::string_view s) {
  std::u16string out;
  if (!append_utf16(s, out, true)) return std::nullopt;
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  append_utf8(s, out, false);
  return out;
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view s) {
  std::string out;
  if (!append_utf8(s, out, true)) return std::nullopt;
  return out;
}

// Stops where the strict conversion would, but builds no output.
bool is_well_formed(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const auto step = next_utf8(utf8.data() + i, static_cast<int32_t>(utf8.size() - i));
    if (step.value < 0) return false;
    i += step.units;
  }
  return true;
}

bool is_well_formed(std::u16string_view utf16) {
  for (size_t i = 0; i < utf16.size();) {
    const auto step = next_utf16(utf16.data() + i, static_cast<int32_t>(utf16.size() - i));
    if (step.value < 0) return false;
    i += step.units;
  }
  return true;
}

}  // namespace qm::text
