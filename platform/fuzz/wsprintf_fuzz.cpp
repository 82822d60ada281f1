// wsprintfW/A on a fuzzed format with 32 safe arguments: never a crash, and
// never more than 1,023 characters and a terminator in the buffer. Input: one
// byte choosing the form, 32 argument numbers, the format (UTF-16 units for
// the wide form, bytes for the narrow one).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "safe_arguments.h"

namespace {

constexpr size_t argument_count = 32;  // each directive takes at most one

template <class Char>
size_t directives(const std::basic_string<Char> &format) {
  return size_t(std::count(format.begin(), format.end(), Char('%')));
}

template <class Char, class Format>
void run(Format format_into, const std::basic_string<Char> &format, const uint64_t (&a)[argument_count]) {
  if (directives(format) > argument_count) return;
  Char out[1025];
  std::fill(std::begin(out), std::end(out), Char(0x7F));
  const int n = format_into(out, format.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                            a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23],
                            a[24], a[25], a[26], a[27], a[28], a[29], a[30], a[31]);
  if (n < 0 || n > 1024 || out[std::min(n, 1023)] != 0 || out[1024] != Char(0x7F)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const bool narrow = *data++ & 1;
  --size;
  const auto &pool = fuzz::safe_arguments::get();
  uint64_t args[argument_count];
  for (auto &a : args) a = pool.value(fuzz::safe_arguments::take(data, size));
  if (narrow) {
    run<char>(wsprintfA, std::string(reinterpret_cast<const char *>(data), size).c_str(), args);
  } else {
    std::u16string format(size / 2, u'\0');
    for (size_t i = 0; i < format.size(); ++i) format[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    run<char16_t>(wsprintfW, format.c_str(), args);
  }
  return 0;
}
