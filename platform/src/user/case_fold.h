// Case folding for the names user objects compare without regard to case
// (registered messages, window classes): ASCII, Latin-1, Greek and Cyrillic
// letters fold to upper case, everything else compares as is.
#pragma once
#include <string>

namespace qm::user {

inline char16_t fold_case(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

inline std::u16string folded(const char16_t *s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(fold_case(*s));
  return out;
}

}  // namespace qm::user
