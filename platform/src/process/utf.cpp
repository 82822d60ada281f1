/*
 * Converts between UTF-16 and UTF-8. Both UTF-16 directions share one walk that substitutes U+FFFD
 * for an unpaired surrogate and reports whether it met one; the strict form then drops its output,
 * the lenient form keeps it. The UTF-8 decoder validates each sequence itself and repairs as it
 * goes.
 */
#include "process/utf.h"

namespace qm::process {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Picks the shortest form for cp: U+20AC takes three bytes, E2 82 AC.
void append_utf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Walks s code point by code point; an unpaired surrogate is reported as
// such so that each caller decides between rejecting and repairing it.
template <class Sink> bool for_each_code_point(std::u16string_view s, Sink &&sink) {
  bool well_formed = true;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (is_high_surrogate(c) && i + 1 < s.size() && is_low_surrogate(s[i + 1])) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      sink(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      well_formed = false;
      sink(replacement);
    } else {
      sink(c);
    }
  }
  return well_formed;
}

}  // namespace

size_t utf16_length(const char16_t *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  if (!for_each_code_point(s, [&](char32_t cp) { append_utf8(out, cp); })) return std::nullopt;
  return out;
}

std::string utf16_to_utf8_lenient(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for_each_code_point(s, [&](char32_t cp) { append_utf8(out, cp); });
  return out;
}

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char lead = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes the lead announces; 4 marks a byte that cannot start a
    // sequence, such as a stray continuation byte.
    size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
    char32_t cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    // The bounds check comes before the loop reads s[i + k], so a sequence cut off by the end is
    // malformed. It also keeps extra within the minimum table below.
    bool ok = extra < 4 && i + extra < s.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      unsigned char cont = static_cast<unsigned char>(s[i + k]);
      if ((cont & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < minimum[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    if (!ok) {
      out += static_cast<char16_t>(replacement);
      // Skips only the lead byte, so decoding resumes at the next one: E2 41 becomes U+FFFD
      // followed by 'A'.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += extra + 1;
  }
  return out;
}

}  // namespace qm::process
