#include "text/case_map.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace qm::text {
namespace {

// Maps c with `forward` when `backward` brings the result back to c.
char16_t round_trip(char16_t c, UChar32 (*forward)(UChar32), UChar32 (*backward)(UChar32)) {
  if (U16_IS_SURROGATE(c)) return c;
  const UChar32 mapped = forward(c);
  if (mapped == c || mapped > 0xFFFF || backward(mapped) != c) return c;
  return static_cast<char16_t>(mapped);
}

}  // namespace

char16_t to_upper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  return round_trip(c, u_toupper, u_tolower);
}

char16_t to_lower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  return round_trip(c, u_tolower, u_toupper);
}

}  // namespace qm::text
