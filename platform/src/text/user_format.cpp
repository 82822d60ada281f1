/*
 * Walks a wsprintf format once, left to right: ordinary units go straight to the bounded output,
 * while a '%' directive is parsed in a fixed order (flags, width, precision, size) and then takes
 * its argument from the shared cursor. Characters and strings go through put_single and put_text,
 * which convert between widths; integers go through put_integer, which lays out its own field. The
 * arguments carry no type, so a conversion that reads another type than the caller passed can
 * upset those after it. The terminator is left to the caller of user_format.
 */
#include "text/user_format.h"

#include <climits>

namespace qm::text {
namespace {

enum class size_prefix { none, narrow, wide, i64 };

template <class Char>
bool is_digit(Char c) {
  return c >= Char('0') && c <= Char('9');
}

// Leaves p on the first non-digit. Without digits the result is 0, so a missing number and an
// explicit 0 look alike.
template <class Char>
size_t read_number(const Char *&p) {
  size_t v = 0;
  for (; is_digit(*p); ++p) {
    v = v * 10 + static_cast<size_t>(*p - Char('0'));
    // Clamping at each step keeps v * 10 + 9 within a 64-bit size_t, however many digits follow;
    // they are still consumed.
    if (v > INT_MAX) v = INT_MAX;
  }
  return v;
}

template <class Char>
size_prefix read_size(const Char *&p) {
  switch (*p) {
    case Char('l'):
    case Char('w'): return ++p, size_prefix::wide;
    case Char('h'): return ++p, size_prefix::narrow;
    case Char('I'):
      // p[2] is read only after p[1] has matched, so a format ending in the middle of a prefix is
      // not read past its terminator.
      if (p[1] == Char('6') && p[2] == Char('4')) return p += 3, size_prefix::i64;
      if (p[1] == Char('3') && p[2] == Char('2')) return p += 3, size_prefix::none;
      return ++p, size_prefix::i64;  // pointer-sized
    default: return size_prefix::none;
  }
}

// [blanks][sign or 0x][zeros][digits][blanks]: the precision is the minimum
// count of sign and digits; the width does not count the 0x.
template <class Char>
void put_integer(bounded_output<Char> &out, field f, size_t precision, bool alt, unsigned long long magnitude,
                 bool negative, unsigned base, bool upper) {
  char digits[24];
  const size_t n = static_cast<size_t>(to_digits(magnitude, base, upper, digits));
  const size_t sign = negative ? 1 : 0;
  // For -5 with precision 3 and width 6, body is 3, zeros is 1 and padding is 3: the result is "
  // -05", or "-00005" with the zero flag.
  const size_t body = precision > sign + n ? precision : sign + n;
  size_t zeros = body - sign - n;
  const size_t padding = f.width > body ? f.width - body : 0;
  // Left justification cancels the zero flag; otherwise the padding would be written twice, as
  // zeros and as trailing blanks.
  if (f.left) {
    f.zero = false;
  } else if (!f.zero) {
    out.fill(Char(' '), padding);
  }
  if (negative) out.put(Char('-'));
  if (alt && base == 16) {
    out.put(Char('0'));
    out.put(upper ? Char('X') : Char('x'));
  }
  if (f.zero) zeros += padding;
  out.fill(Char('0'), zeros);
  put_ascii(out, digits, n);
  if (f.left) out.fill(Char(' '), padding);
}

bool wants_narrow(bool output_is_narrow, bool swapped, size_prefix s) {
  if (s == size_prefix::narrow) return true;
  if (s == size_prefix::wide) return false;
  // Without h, l or w, the lower-case letter means the output's own width and the upper-case one
  // the other: %S in wide output reads narrow text.
  return output_is_narrow != swapped;
}

}  // namespace

template <class Char>
void user_format(bounded_output<Char> &out, const Char *format, arg_list &args) {
  constexpr bool narrow_output = sizeof(Char) == 1;
  static const char null_text[] = "(null)";
  for (const Char *p = format; *p;) {
    if (*p != Char('%')) {
      out.put(*p++);
      continue;
    }
    // If the format ends here, p rests on the terminator: nothing below matches, and the default
    // case returns to the loop test, which stops.
    ++p;
    if (*p == Char('%')) {
      out.put(*p++);
      continue;
    }
    field f;
    bool alt = false;
    if (*p == Char('-')) f.left = true, ++p;
    if (*p == Char('#')) alt = true, ++p;
    if (*p == Char('0')) f.zero = true, ++p;
    f.width = read_number(p);
    size_t precision = 0;  // 0: none
    if (*p == Char('.')) {
      ++p;
      precision = read_number(p);
    }
    const size_prefix size = read_size(p);

    switch (*p) {
      case Char('c'):
      case Char('C'): {
        // Variadic arguments narrower than int arrive promoted, so int is read for both character
        // widths.
        const int v = va_arg(args.ap, int);
        field text = f;
        text.zero = false;
        if (wants_narrow(narrow_output, *p == Char('C'), size)) {
          put_single(out, static_cast<char>(v), text);
        } else {
          put_single(out, static_cast<char16_t>(v), text);
        }
        break;
      }
      case Char('s'):
      case Char('S'): {
        field text = f;
        text.zero = false;
        const size_t limit = precision ? precision : SIZE_MAX;
        if (wants_narrow(narrow_output, *p == Char('S'), size)) {
          const char *s = va_arg(args.ap, const char *);
          put_text(out, s ? s : null_text, limit, text);
        } else if (const char16_t *s = va_arg(args.ap, const char16_t *)) {
          put_text(out, s, limit, text);
        } else {
          put_text(out, null_text, limit, text);
        }
        break;
      }
      case Char('d'):
      case Char('i'): {
        const long long v = size == size_prefix::i64 ? va_arg(args.ap, long long) : va_arg(args.ap, int);
        // Negating in unsigned arithmetic also works for the most negative value, whose magnitude,
        // 2^63, does not fit a long long.
        const unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        put_integer(out, f, precision, false, magnitude, v < 0, 10, false);
        break;
      }
      case Char('u'):
      case Char('x'):
      case Char('X'): {
        // A 32-bit argument is widened without its sign, so -1 under %x prints 8 digits, ffffffff.
        const unsigned long long v =
            size == size_prefix::i64 ? va_arg(args.ap, unsigned long long) : va_arg(args.ap, unsigned);
        const unsigned base = *p == Char('u') ? 10 : 16;
        put_integer(out, f, precision, alt, v, false, base, *p == Char('X'));
        break;
      }
      case Char('p'): {
        // Always all 16 upper-case digits; '-' turns the zeros into trailing blanks.
        const auto v = reinterpret_cast<uintptr_t>(va_arg(args.ap, void *));
        field digits = f;
        digits.width = 2 * sizeof(void *);
        digits.zero = true;
        put_integer(out, digits, precision, alt, v, false, 16, true);
        break;
      }
      default:
        // An empty field (blanks only when right-justified); the letter
        // that ended it is not consumed and prints as text.
        if (!f.left) out.fill(Char(' '), f.width);
        continue;
    }
    ++p;
  }
}

// The header declares these two instantiations extern, so other files link against the ones made
// here.
template void user_format<char>(bounded_output<char> &, const char *, arg_list &);
template void user_format<char16_t>(bounded_output<char16_t> &, const char16_t *, arg_list &);

}  // namespace qm::text
