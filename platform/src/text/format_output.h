// Building blocks shared by the two formatters (the C runtime's and user32's
// wsprintf): a bounded output that keeps counting past its end, the argument
// cursor, and the writing of text and digits into a padded field.
#pragma once
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "text/utf.h"

namespace qm::text {

// Stores the first `capacity` units and counts every unit, so that the
// caller learns the full length even when the output is cut.
template <class Char>
class bounded_output {
 public:
  bounded_output(Char *buffer, size_t capacity) : buffer_(buffer), capacity_(buffer ? capacity : 0) {}

  void put(Char c) {
    if (count_ < capacity_) buffer_[count_] = c;
    ++count_;
  }
  void fill(Char c, size_t n) {
    for (size_t i = count_; i < capacity_ && i < count_ + n; ++i) buffer_[i] = c;
    count_ += n;
  }
  size_t count() const { return count_; }

 private:
  Char *buffer_;
  size_t capacity_;
  size_t count_ = 0;
};

// A va_list that can be handed down by reference (va_list is an array type
// on x86-64). The owner copies the caller's list in and ends it.
struct arg_list {
  va_list ap;

  template <class T> T next() { return va_arg(ap, T); }
};

// Arguments that are pointer-sized values numbered from 0 (FormatMessage's
// inserts): a conversion takes the value at the cursor, narrowed to the type
// it reads, as a va_list of such values would give it.
class value_cursor {
 public:
  using fetch_fn = uint64_t (*)(void *source, size_t index);
  value_cursor(fetch_fn fetch, void *source, size_t first) : fetch_(fetch), source_(source), index_(first) {}

  template <class T> T next() {
    const uint64_t v = fetch_(source_, index_++);
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<T>(static_cast<uintptr_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
      return std::bit_cast<double>(v);
    } else {
      return static_cast<T>(v);
    }
  }

 private:
  fetch_fn fetch_;
  void *source_;
  size_t index_;
};

// How a field is laid out: minimum width, left or right justified, padded
// with blanks or zeros on the left.
struct field {
  size_t width = 0;
  bool left = false;
  bool zero = false;
};

template <class Char>
void pad(bounded_output<Char> &out, const field &f, size_t length, bool before) {
  if (f.width <= length) return;
  if (before && !f.left) out.fill(f.zero ? Char('0') : Char(' '), f.width - length);
  if (!before && f.left) out.fill(Char(' '), f.width - length);
}

// Text of the other width is converted code point by code point (UTF-8 <->
// UTF-16, ill-formed input becomes U+FFFD) and a character is never split;
// text of the output's own width is copied unit by unit.
template <class Char, class Source>
struct text_copier {
  // Walks s (terminated) until `limit` output units are reached; calls
  // emit(code point) for each character that fits and returns the units used.
  template <class Emit>
  static size_t walk(const Source *s, size_t limit, Emit &&emit) {
    size_t used = 0;
    if constexpr (sizeof(Source) == sizeof(Char)) {
      for (; used < limit && s[used]; ++used) emit(static_cast<char32_t>(s[used]));
    } else {
      while (*s) {
        decoded d;
        if constexpr (sizeof(Source) == 1) {
          d = next_utf8(reinterpret_cast<const char *>(s), -1);
        } else {
          d = next_utf16(reinterpret_cast<const char16_t *>(s), -1);
        }
        const char32_t c = d.value < 0 ? replacement_char : static_cast<char32_t>(d.value);
        const size_t units = sizeof(Char) == 1 ? utf8_length(c) : utf16_length(c);
        if (units > limit - used) break;
        emit(c);
        used += units;
        s += d.units;
      }
    }
    return used;
  }
};

template <class Char>
void put_char32(bounded_output<Char> &out, char32_t c) {
  Char units[4];
  int n;
  if constexpr (sizeof(Char) == 1) {
    n = put_utf8(c, reinterpret_cast<char *>(units));
  } else {
    n = put_utf16(c, reinterpret_cast<char16_t *>(units));
  }
  for (int i = 0; i < n; ++i) out.put(units[i]);
}

// Writes at most `limit` units of s into a field.
template <class Char, class Source>
void put_text(bounded_output<Char> &out, const Source *s, size_t limit, const field &f) {
  const size_t length = text_copier<Char, Source>::walk(s, limit, [](char32_t) {});
  pad(out, f, length, true);
  if constexpr (sizeof(Source) == sizeof(Char)) {
    for (size_t i = 0; i < length; ++i) out.put(static_cast<Char>(s[i]));
  } else {
    text_copier<Char, Source>::walk(s, limit, [&](char32_t c) { put_char32(out, c); });
  }
  pad(out, f, length, false);
}

// One character given as a narrow byte or a wide unit, converted like text.
template <class Char, class Source>
void put_single(bounded_output<Char> &out, Source c, const field &f) {
  if constexpr (sizeof(Source) == sizeof(Char)) {
    pad(out, f, 1, true);
    out.put(static_cast<Char>(c));
    pad(out, f, 1, false);
  } else {
    // A lone byte >= 0x80 or a lone surrogate is ill-formed on its own.
    const auto unit = static_cast<std::make_unsigned_t<Source>>(c);
    const bool ill_formed = sizeof(Source) == 1 ? unit >= 0x80 : U16_IS_SURROGATE(unit);
    const char32_t value = ill_formed ? replacement_char : static_cast<char32_t>(unit);
    const size_t length = sizeof(Char) == 1 ? utf8_length(value) : utf16_length(value);
    pad(out, f, length, true);
    put_char32(out, value);
    pad(out, f, length, false);
  }
}

// Digits of v in base 8, 10 or 16, most significant first; returns the count.
inline int to_digits(uint64_t v, unsigned base, bool upper, char (&buffer)[24]) {
  const char *alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[24];
  int n = 0;
  do {
    reversed[n++] = alphabet[v % base];
    v /= base;
  } while (v);
  for (int i = 0; i < n; ++i) buffer[i] = reversed[n - 1 - i];
  return n;
}

template <class Char>
void put_ascii(bounded_output<Char> &out, const char *s, size_t n) {
  for (size_t i = 0; i < n; ++i) out.put(static_cast<Char>(static_cast<unsigned char>(s[i])));
}

}  // namespace qm::text
