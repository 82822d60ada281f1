// Stepping through UTF-8 and UTF-16 text one code point at a time, on top of
// ICU's macros (ill-formed UTF-8 is consumed by maximal subparts, the
// Unicode recommendation for U+FFFD substitution).
#pragma once
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::text {

constexpr char32_t replacement_char = 0xFFFD;

// One decoded code point: `value` is negative for an ill-formed sequence
// (UTF-8) or an unpaired surrogate (UTF-16); `units` is what it consumed.
struct decoded {
  int32_t value;
  int32_t units;
};

// Decodes at s[0 .. length); length < 0 means "up to a terminator": no byte
// after the terminator or after the first byte that breaks the sequence is read.
inline decoded next_utf8(const char *s, int32_t length) {
  const auto *b = reinterpret_cast<const uint8_t *>(s);
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(b, i, length, c);
  return {c, i};
}

inline decoded next_utf16(const char16_t *s, int32_t length) {
  int32_t i = 0;
  UChar32 c;
  if (length < 0) length = (U16_IS_LEAD(s[0]) && s[1] != 0) ? 2 : 1;
  U16_NEXT(s, i, length, c);
  if (U_IS_SURROGATE(c)) c = -1;
  return {c, i};
}

inline int utf8_length(char32_t c) { return U8_LENGTH(c); }
inline int utf16_length(char32_t c) { return U16_LENGTH(c); }

// Writes c (a valid code point) and returns the number of units written.
inline int put_utf8(char32_t c, char *out) {
  auto *b = reinterpret_cast<uint8_t *>(out);
  int32_t i = 0;
  U8_APPEND_UNSAFE(b, i, c);
  return i;
}

inline int put_utf16(char32_t c, char16_t *out) {
  int32_t i = 0;
  U16_APPEND_UNSAFE(out, i, c);
  return i;
}

// Whole-string conversions: the one UTF-8/UTF-16 codec of the layer. The
// lenient forms replace what is ill-formed with U+FFFD by Windows' rules
// (MultiByteToWideChar with CP_UTF8: one U+FFFD per maximal subpart; a lone
// surrogate becomes one U+FFFD); the strict forms refuse it.
std::u16string utf8_to_utf16(std::string_view s);
std::optional<std::u16string> utf8_to_utf16_strict(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view s);
bool is_well_formed(std::string_view utf8);
bool is_well_formed(std::u16string_view utf16);

}  // namespace qm::text
