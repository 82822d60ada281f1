// The runtime's printf family (_snwprintf, _vsnwprintf, _snwprintf_s,
// _scwprintf and the narrow _snprintf) on a fuzzed format with 32 safe
// pointer-sized arguments and 8 doubles: never a crash, never a write past
// the count, and the counting form agrees with the writing one. Input: one
// byte choosing the function, 32 argument numbers, 8 doubles, the format.
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "safe_arguments.h"

namespace {

constexpr size_t argument_count = 32;
constexpr size_t double_count = 8;
// A directive takes at most three arguments (a '*' width, a '*' precision and
// its value); this many directives stay within the arguments passed.
constexpr size_t most_directives = 10;
constexpr size_t capacity = 300;

struct arguments {
  uint64_t a[argument_count];
  double d[double_count];
};

int vsnwprintf_through(WCHAR *out, size_t count, const WCHAR *format, ...) {
  va_list list;
  va_start(list, format);
  const int n = _vsnwprintf(out, count, format, list);
  va_end(list);
  return n;
}

// Calls f(prefix..., format, every argument): the doubles travel in the vector
// registers, the rest in general registers and on the stack.
#define QM_FUZZ_ARGS(x)                                                                                              \
  x.a[0], x.a[1], x.a[2], x.a[3], x.a[4], x.a[5], x.a[6], x.a[7], x.a[8], x.a[9], x.a[10], x.a[11], x.a[12], x.a[13], \
      x.a[14], x.a[15], x.a[16], x.a[17], x.a[18], x.a[19], x.a[20], x.a[21], x.a[22], x.a[23], x.a[24], x.a[25],    \
      x.a[26], x.a[27], x.a[28], x.a[29], x.a[30], x.a[31], x.d[0], x.d[1], x.d[2], x.d[3], x.d[4], x.d[5], x.d[6],   \
      x.d[7]

template <class Char>
void check_written(const Char *out, int n, size_t count, int counted) {
  // Past the count nothing is touched.
  for (size_t i = count; i < capacity + 1; ++i)
    if (out[i] != Char(0x7F)) std::abort();
  if (n >= 0 && (n != counted || (size_t(n) < count && out[n] != 0))) std::abort();
  if (n < 0 && counted >= 0 && size_t(counted) < count) std::abort();
}

void run_wide(unsigned choice, const std::u16string &format, const arguments &x) {
  WCHAR out[capacity + 1];
  std::fill(std::begin(out), std::end(out), WCHAR(0x7F));
  const size_t count = choice & 8 ? capacity : 16;
  const int counted = _scwprintf(format.c_str(), QM_FUZZ_ARGS(x));
  switch (choice & 3) {
    case 0: check_written(out, _snwprintf(out, count, format.c_str(), QM_FUZZ_ARGS(x)), count, counted); break;
    case 1: check_written(out, vsnwprintf_through(out, count, format.c_str(), QM_FUZZ_ARGS(x)), count, counted); break;
    case 2: {
      // Always terminated: where it ends, or cut at the buffer's end (-1).
      const int n = _snwprintf_s(out, count, _TRUNCATE, format.c_str(), QM_FUZZ_ARGS(x));
      for (size_t i = count; i < capacity + 1; ++i)
        if (out[i] != WCHAR(0x7F)) std::abort();
      const bool whole = n >= 0 && n == counted && out[n] == 0;
      const bool cut = n < 0 && (out[count - 1] == 0 || out[0] == 0);
      if (!whole && !cut) std::abort();
      break;
    }
    default: {
      WCHAR small[2] = {0x7F, 0x7F};
      _snwprintf(small, 0, format.c_str(), QM_FUZZ_ARGS(x));
      if (small[0] != 0x7F) std::abort();
    }
  }
}

void run_narrow(unsigned choice, const std::string &format, const arguments &x) {
  char out[capacity + 1];
  std::fill(std::begin(out), std::end(out), char(0x7F));
  const size_t count = choice & 8 ? capacity : 16;
  const int counted = _scprintf(format.c_str(), QM_FUZZ_ARGS(x));
  check_written(out, _snprintf(out, count, format.c_str(), QM_FUZZ_ARGS(x)), count, counted);
}

template <class Char>
bool too_many_directives(const std::basic_string<Char> &format) {
  return size_t(std::count(format.begin(), format.end(), Char('%'))) > most_directives;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const unsigned choice = *data++;
  --size;
  const auto &pool = fuzz::safe_arguments::get();
  arguments x{};
  for (auto &a : x.a) a = pool.value(fuzz::safe_arguments::take(data, size));
  for (auto &d : x.d) {
    if (size >= sizeof d) {
      std::memcpy(&d, data, sizeof d);
      data += sizeof d;
      size -= sizeof d;
    }
  }
  if (choice & 4) {
    const std::string format(reinterpret_cast<const char *>(data), size);
    if (!too_many_directives(format)) run_narrow(choice, format.c_str(), x);
  } else {
    std::u16string format(size / 2, u'\0');
    for (size_t i = 0; i < format.size(); ++i) format[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    format = format.c_str();
    if (!too_many_directives(format)) run_wide(choice, format, x);
  }
  return 0;
}
