#include "text/crt_format.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace qm::text {
namespace {

enum class size_prefix { none, hh, h, l, ll, i32, i64, pointer, L, w };

struct directive {
  field f;
  bool plus = false;
  bool space = false;
  bool alt = false;
  int precision = -1;  // -1: not given
  size_prefix size = size_prefix::none;
};

template <class Char>
bool is_digit(Char c) {
  return c >= Char('0') && c <= Char('9');
}

template <class Char>
int read_number(const Char *&p) {
  long long v = 0;
  for (; is_digit(*p); ++p) {
    v = v * 10 + (*p - Char('0'));
    if (v > INT_MAX) v = INT_MAX;
  }
  return static_cast<int>(v);
}

template <class Char>
size_prefix read_size(const Char *&p) {
  switch (*p) {
    case Char('h'):
      ++p;
      if (*p == Char('h')) return ++p, size_prefix::hh;
      return size_prefix::h;
    case Char('l'):
      ++p;
      if (*p == Char('l')) return ++p, size_prefix::ll;
      return size_prefix::l;
    case Char('L'): return ++p, size_prefix::L;
    case Char('w'): return ++p, size_prefix::w;
    case Char('j'): return ++p, size_prefix::ll;
    case Char('z'):
    case Char('t'): return ++p, size_prefix::pointer;
    case Char('I'):
      if (p[1] == Char('6') && p[2] == Char('4')) return p += 3, size_prefix::i64;
      if (p[1] == Char('3') && p[2] == Char('2')) return p += 3, size_prefix::i32;
      return ++p, size_prefix::pointer;
    default: return size_prefix::none;
  }
}

bool is_64bit(size_prefix s) {
  return s == size_prefix::ll || s == size_prefix::i64 || s == size_prefix::pointer || s == size_prefix::L;
}

// `l` is 32 bits, as long is on Windows.
template <class Args>
long long signed_arg(Args &args, size_prefix s) {
  if (is_64bit(s)) return args.template next<long long>();
  const int v = args.template next<int>();
  if (s == size_prefix::h) return static_cast<short>(v);
  if (s == size_prefix::hh) return static_cast<signed char>(v);
  return v;
}

template <class Args>
unsigned long long unsigned_arg(Args &args, size_prefix s) {
  if (is_64bit(s)) return args.template next<unsigned long long>();
  const unsigned v = args.template next<unsigned>();
  if (s == size_prefix::h) return static_cast<unsigned short>(v);
  if (s == size_prefix::hh) return static_cast<unsigned char>(v);
  return v;
}

template <class Char>
void put_integer(bounded_output<Char> &out, const directive &d, unsigned long long magnitude, bool negative,
                 bool is_signed, unsigned base, bool upper) {
  char digits[24];
  const int precision = d.precision < 0 ? 1 : d.precision;
  const int n = (magnitude == 0 && precision == 0) ? 0 : to_digits(magnitude, base, upper, digits);
  size_t zeros = precision > n ? static_cast<size_t>(precision - n) : 0;
  // '#' with octal forces a leading zero.
  if (base == 8 && d.alt && zeros == 0 && (n == 0 || digits[0] != '0')) zeros = 1;

  char prefix[2];
  size_t prefix_length = 0;
  if (is_signed && (negative || d.plus || d.space)) prefix[prefix_length++] = negative ? '-' : (d.plus ? '+' : ' ');
  if (base == 16 && d.alt && magnitude != 0) {
    prefix[prefix_length++] = '0';
    prefix[prefix_length++] = upper ? 'X' : 'x';
  }

  // The '0' flag gives way to '-' and to a precision.
  const bool zero_fill = d.f.zero && !d.f.left && d.precision < 0;
  const size_t body = prefix_length + zeros + static_cast<size_t>(n);
  const size_t padding = d.f.width > body ? d.f.width - body : 0;
  if (!d.f.left && !zero_fill) out.fill(Char(' '), padding);
  put_ascii(out, prefix, prefix_length);
  if (zero_fill) out.fill(Char('0'), padding);
  out.fill(Char('0'), zeros);
  put_ascii(out, digits, static_cast<size_t>(n));
  if (d.f.left) out.fill(Char(' '), padding);
}

// Precision past this adds only zeros: the exact decimal expansion of a
// double has at most 767 significant digits and 1,074 after the point.
constexpr int exact_precision = 1100;

// The digits come from the C library at no more than exact_precision; the
// zeros of a larger precision and the field width are written here, so a
// huge precision or width costs no huge temporary.
template <class Char>
void put_floating(bounded_output<Char> &out, const directive &d, char type, double value) {
  const bool hex = type == 'a' || type == 'A';
  int precision = d.precision;
  if (precision < 0 && hex) precision = 13;  // all 13 hex digits of a double, as Windows prints %a
  const int given = precision > exact_precision ? exact_precision : precision;
  // The C format, built without allocating: no exception leaves a printf.
  char c_format[16] = "%";
  size_t at = 1;
  if (d.plus) c_format[at++] = '+';
  if (d.space) c_format[at++] = ' ';
  if (d.alt) c_format[at++] = '#';
  if (given >= 0) at += static_cast<size_t>(std::snprintf(c_format + at, sizeof c_format - at, ".%d", given));
  c_format[at++] = type;
  c_format[at] = 0;

  char text[1600];  // 309 integer digits, the point and exact_precision decimals fit
  int n = std::snprintf(text, sizeof text, c_format, value);
  if (n < 0) n = 0;
  const size_t length = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;

  // The zeros beyond `given` go before the exponent (or at the end); %g
  // drops trailing zeros unless '#' keeps them.
  const bool general = type == 'g' || type == 'G';
  size_t zeros = 0;
  size_t split = length;
  if (std::isfinite(value) && precision > given && (!general || d.alt)) {
    zeros = static_cast<size_t>(precision - given);
    for (size_t i = 0; i < length; ++i) {
      const char c = text[i];
      if ((!hex && (c == 'e' || c == 'E')) || (hex && (c == 'p' || c == 'P'))) {
        split = i;
        break;
      }
    }
  }
  auto put_body = [&](size_t from) {
    if (from < split) put_ascii(out, text + from, split - from);
    out.fill(Char('0'), zeros);
    put_ascii(out, text + (from > split ? from : split), length - (from > split ? from : split));
  };

  const size_t total = length + zeros;
  const size_t padding = d.f.width > total ? d.f.width - total : 0;
  if (d.f.left) {
    put_body(0);
    out.fill(Char(' '), padding);
  } else if (d.f.zero && std::isfinite(value)) {
    // Zeros go after the sign and the 0x of %a.
    size_t lead = (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? 1 : 0;
    if (hex && text[lead] == '0') lead += 2;
    put_ascii(out, text, lead);
    out.fill(Char('0'), padding);
    put_body(lead);
  } else {
    out.fill(Char(' '), padding);
    put_body(0);
  }
}

// Strings and characters: `own` is the output's width unless the directive
// names the other one (%S, %C, or an h / l / w prefix).
bool wants_narrow(bool output_is_narrow, bool swapped, size_prefix s) {
  if (s == size_prefix::h) return true;
  if (s == size_prefix::l || s == size_prefix::w) return false;
  return output_is_narrow != swapped;
}

template <class Char, class Args>
void put_string_arg(bounded_output<Char> &out, const directive &d, bool narrow, Args &args) {
  const size_t limit = d.precision < 0 ? SIZE_MAX : static_cast<size_t>(d.precision);
  static const char null_text[] = "(null)";
  if (narrow) {
    const char *s = args.template next<const char *>();
    put_text(out, s ? s : null_text, limit, d.f);
  } else {
    const char16_t *s = args.template next<const char16_t *>();
    if (s) {
      put_text(out, s, limit, d.f);
    } else {
      put_text(out, null_text, limit, d.f);
    }
  }
}

template <class Char, class Args>
void put_char_arg(bounded_output<Char> &out, const directive &d, bool narrow, Args &args) {
  const int v = args.template next<int>();
  if (narrow) {
    put_single(out, static_cast<char>(v), d.f);
  } else {
    put_single(out, static_cast<char16_t>(v), d.f);
  }
}

}  // namespace

template <class Char, class Args>
bool crt_format(bounded_output<Char> &out, const Char *format, Args &args) {
  constexpr bool narrow_output = sizeof(Char) == 1;
  for (const Char *p = format; *p;) {
    if (*p != Char('%')) {
      out.put(*p++);
      continue;
    }
    ++p;
    directive d;
    for (;; ++p) {
      if (*p == Char('-')) d.f.left = true;
      else if (*p == Char('+')) d.plus = true;
      else if (*p == Char(' ')) d.space = true;
      else if (*p == Char('#')) d.alt = true;
      else if (*p == Char('0')) d.f.zero = true;
      else break;
    }
    if (*p == Char('*')) {
      ++p;
      const int w = args.template next<int>();
      if (w < 0) d.f.left = true;
      d.f.width = w < 0 ? static_cast<size_t>(-static_cast<long long>(w)) : static_cast<size_t>(w);
    } else {
      d.f.width = static_cast<size_t>(read_number(p));
    }
    if (*p == Char('.')) {
      ++p;
      if (*p == Char('*')) {
        ++p;
        const int v = args.template next<int>();
        d.precision = v < 0 ? -1 : v;
      } else {
        d.precision = read_number(p);
      }
    }
    d.size = read_size(p);

    const Char type = *p;
    if (type == 0) break;
    ++p;
    switch (type) {
      case Char('d'):
      case Char('i'): {
        const long long v = signed_arg(args, d.size);
        const unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        put_integer(out, d, magnitude, v < 0, true, 10, false);
        break;
      }
      case Char('u'): put_integer(out, d, unsigned_arg(args, d.size), false, false, 10, false); break;
      case Char('o'): put_integer(out, d, unsigned_arg(args, d.size), false, false, 8, false); break;
      case Char('x'): put_integer(out, d, unsigned_arg(args, d.size), false, false, 16, false); break;
      case Char('X'): put_integer(out, d, unsigned_arg(args, d.size), false, false, 16, true); break;
      case Char('p'): {
        // 16 upper-case digits, as the Windows runtime prints pointers.
        const auto v = reinterpret_cast<uintptr_t>(args.template next<void *>());
        directive pointer = d;
        pointer.precision = static_cast<int>(2 * sizeof(void *));
        put_integer(out, pointer, v, false, false, 16, true);
        break;
      }
      case Char('e'):
      case Char('E'):
      case Char('f'):
      case Char('F'):
      case Char('g'):
      case Char('G'):
      case Char('a'):
      case Char('A'):
        // long double is double on Windows, so %Lf also reads a double.
        put_floating(out, d, static_cast<char>(type), args.template next<double>());
        break;
      case Char('s'): put_string_arg(out, d, wants_narrow(narrow_output, false, d.size), args); break;
      case Char('S'): put_string_arg(out, d, wants_narrow(narrow_output, true, d.size), args); break;
      case Char('c'): put_char_arg(out, d, wants_narrow(narrow_output, false, d.size), args); break;
      case Char('C'): put_char_arg(out, d, wants_narrow(narrow_output, true, d.size), args); break;
      case Char('n'): return false;  // refused, as the Windows runtime does by default
      default: out.put(type); break;  // '%' itself, and unknown letters, print as they are
    }
  }
  return true;
}

template bool crt_format(bounded_output<char> &, const char *, arg_list &);
template bool crt_format(bounded_output<char16_t> &, const char16_t *, arg_list &);
template bool crt_format(bounded_output<char> &, const char *, value_cursor &);
template bool crt_format(bounded_output<char16_t> &, const char16_t *, value_cursor &);

}  // namespace qm::text
