/*
 * Converts between text and numbers by way of a neutral decimal form. parse_number splits the text
 * into a sign, significant digits and a power of ten, or into raw bits for hexadecimal and octal,
 * so nothing is rounded yet. to_double or to_scaled_integer then makes the value, and rounding
 * happens only there. In the other direction the format functions build UTF-16 text, which
 * make_bstr copies into a BSTR.
 */
#include "oleaut/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qm::oleaut {

namespace {

bool is_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns -1 for a character that is no digit of this radix, such as 8 in octal, which ends the
// caller's scan.
int radix_digit(char16_t c, int radix) {
  int v = -1;
  if (c >= u'0' && c <= u'9') v = c - u'0';
  else if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
  return v >= 0 && v < radix ? v : -1;
}

// Widens byte by byte without decoding, which is enough for the ASCII that the formatters below
// produce.
std::u16string widen(const char *s) {
  std::u16string r;
  for (; *s; ++s) r.push_back(char16_t(static_cast<unsigned char>(*s)));
  return r;
}

}  // namespace

HRESULT parse_number(LPCOLESTR text, parsed_number &out) {
  out = parsed_number{};
  if (!text) return DISP_E_TYPEMISMATCH;
  const char16_t *p = reinterpret_cast<const char16_t *>(text);
  while (is_space(*p)) ++p;
  // True while a parenthesis is open. A parenthesis already means negative, so it excludes a sign:
  // "(5)" is -5, but "(-5)" and "-(5)" are refused.
  bool paren = false;
  bool sign_seen = false;
  // Leading currency symbol, sign and parenthesis, in any order.
  for (;;) {
    if (*p == u'$') {
      ++p;
    } else if ((*p == u'-' || *p == u'+') && !sign_seen && !paren) {
      out.negative = *p == u'-';
      sign_seen = true;
      ++p;
      while (is_space(*p)) ++p;
    } else if (*p == u'(' && !sign_seen && !paren) {
      paren = true;
      out.negative = true;
      ++p;
    } else {
      break;
    }
  }
  bool any_digit = false;
  if (*p == u'&') {
    int radix = 0;
    if (p[1] == u'h' || p[1] == u'H') radix = 16;
    else if (p[1] == u'o' || p[1] == u'O') radix = 8;
    if (!radix) return DISP_E_TYPEMISMATCH;
    p += 2;
    out.radix = true;
    bool overflow = false;
    for (int v; (v = radix_digit(*p, radix)) >= 0; ++p) {
      any_digit = true;
      // Tested before multiplying: if the top four bits (three for octal) are in use, the next
      // digit would push them out. Scanning goes on, so a stray character later still gives a type
      // mismatch and not an overflow.
      if (out.bits > (UINT64_MAX >> (radix == 16 ? 4 : 3))) overflow = true;
      out.bits = out.bits * radix + v;
    }
    if (!any_digit) return DISP_E_TYPEMISMATCH;
    while (is_space(*p)) ++p;
    if (*p) return DISP_E_TYPEMISMATCH;
    return overflow ? DISP_E_OVERFLOW : S_OK;
  }
  int point_shift = 0;
  for (;; ++p) {
    if (is_digit(*p)) {
      any_digit = true;
      // Leading zeros are left out, so digits starts with a nonzero digit or is empty. The length
      // checks in to_scaled_integer rely on that.
      if (!out.digits.empty() || *p != u'0') out.digits.push_back(char(*p));
    } else if (*p == u',' && any_digit) {
      continue;
    } else {
      break;
    }
  }
  if (*p == u'.') {
    ++p;
    for (; is_digit(*p); ++p) {
      any_digit = true;
      // Counts zeros that are not stored as well: "0.05" gives the digit 5 and a shift of -2.
      --point_shift;
      if (!out.digits.empty() || *p != u'0') out.digits.push_back(char(*p));
    }
  }
  if (!any_digit) return DISP_E_TYPEMISMATCH;
  int exponent = 0;
  if (*p == u'e' || *p == u'E') {
    const char16_t *q = p + 1;
    bool exp_negative = false;
    if (*q == u'+' || *q == u'-') exp_negative = *q++ == u'-';
    if (!is_digit(*q)) return DISP_E_TYPEMISMATCH;
    // The value stops growing once it reaches 100000, so it stays below a million and cannot
    // overflow, while the remaining digits are still consumed.
    for (; is_digit(*q); ++q)
      if (exponent < 100000) exponent = exponent * 10 + (*q - u'0');
    if (exp_negative) exponent = -exponent;
    p = q;
  }
  // Trailing sign, parenthesis, currency and white space.
  for (;;) {
    if (is_space(*p) || *p == u'$') {
      ++p;
    } else if ((*p == u'-' || *p == u'+') && !sign_seen && !paren) {
      out.negative = *p == u'-';
      sign_seen = true;
      ++p;
    } else if (*p == u')' && paren) {
      paren = false;
      ++p;
    } else {
      break;
    }
  }
  if (*p || paren) return DISP_E_TYPEMISMATCH;
  // For "12.50e3" the digits are 1250 and the exponent is -2 + 3 = 1; moving the trailing zero
  // leaves 125 and 2, which is 12500.
  out.exponent = point_shift + exponent;
  // Trailing zeros of the digits move into the exponent.
  while (!out.digits.empty() && out.digits.back() == '0') {
    out.digits.pop_back();
    ++out.exponent;
  }
  if (out.digits.empty()) out.exponent = 0;
  return S_OK;
}

bool to_double(const parsed_number &n, double &out) {
  if (n.radix) {
    out = double(n.bits);
    return true;
  }
  if (n.digits.empty()) {
    out = n.negative ? -0.0 : 0.0;
    return true;
  }
  // The text has no decimal point, so the result does not depend on the C locale's separator.
  std::string text = (n.negative ? "-" : "") + n.digits + "e" + std::to_string(n.exponent);
  errno = 0;
  out = std::strtod(text.c_str(), nullptr);
  // ERANGE may also report underflow, which is accepted: 1e-400 becomes a tiny value or zero,
  // while 1e400 fails.
  return !(errno == ERANGE && std::isinf(out));
}

// Computes the number times ten to the power of scale as an integer, false if it is too large. At
// scale 4, 1.23455 becomes 12346 and 1.23445 becomes 12344, because ties go to the even neighbour.
bool to_scaled_integer(const parsed_number &n, int scale, __int128 &out) {
  constexpr __int128 limit = __int128(1) << 100;
  if (n.radix) {
    out = n.bits;
    for (int i = 0; i < scale; ++i) out *= 10;
    return true;
  }
  int exponent = n.exponent + scale;
  const std::string &d = n.digits;
  // Digits before the decimal point.
  long whole_len = long(d.size()) + exponent;
  // The first digit is not zero, so 34 digits or more are far past the limit. Refusing here also
  // keeps the loop short for huge exponents.
  if (whole_len > 33) return false;
  __int128 value = 0;
  for (long i = 0; i < whole_len; ++i) {
    // Positions past the stored digits count as zeros, which restores those moved into the
    // exponent.
    value = value * 10 + (i < long(d.size()) ? d[i] - '0' : 0);
    if (value > limit) return false;
  }
  // Round half to even on the dropped digits.
  if (whole_len < long(d.size())) {
    long first = whole_len < 0 ? 0 : whole_len;
    // A negative length means a zero follows the point, as in 0.05 at scale 0, so the value is
    // below half and rounds to 0.
    int decider = whole_len < 0 ? 0 : d[first] - '0';
    bool beyond_half = false;
    if (whole_len < 0) {
      decider = 0;  // the first dropped digit is a leading zero
    } else {
      for (size_t i = first + 1; i < d.size(); ++i)
        if (d[i] != '0') beyond_half = true;
    }
    if (decider > 5 || (decider == 5 && (beyond_half || (value & 1)))) ++value;
  }
  out = n.negative ? -value : value;
  return true;
}

std::u16string format_double(double d, int significant_digits) {
  if (d == 0) return u"0";  // negative zero included
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", significant_digits, d);
  return widen(buf);
}

std::u16string format_currency(CY cy) {
  bool negative = cy.int64 < 0;
  // Widened before negating, since the lowest 64-bit value has no positive counterpart in 64 bits.
  unsigned __int128 magnitude = negative ? -static_cast<__int128>(cy.int64) : cy.int64;
  uint64_t whole = uint64_t(magnitude / 10000);
  unsigned fraction = unsigned(magnitude % 10000);
  char buf[48];
  // The sign is written apart from the whole part, which may be 0: -5000 has to give "-0.5".
  int len = std::snprintf(buf, sizeof buf, "%s%llu", negative ? "-" : "", static_cast<unsigned long long>(whole));
  if (fraction) {
    // Padding to four digits keeps the inner zeros: 10500 gives "1.0500", then "1.05". The
    // fraction is not zero here, so the stripping stops before the point.
    std::snprintf(buf + len, sizeof buf - len, ".%04u", fraction);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    return widen(s.c_str());
  }
  return widen(buf);
}

std::u16string format_signed(int64_t v) { return widen(std::to_string(v).c_str()); }
std::u16string format_unsigned(uint64_t v) { return widen(std::to_string(v).c_str()); }

// The caller frees the string, and out must not be null.
HRESULT make_bstr(const std::u16string &text, BSTR *out) {
  *out = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), UINT(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qm::oleaut
