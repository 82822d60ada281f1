// FormatMessageW/A on a fuzzed template with FORMAT_MESSAGE_FROM_STRING |
// FORMAT_MESSAGE_ARGUMENT_ARRAY and fuzzed arguments: it never crashes or
// throws, a success is terminated where it says and stays within 65,535
// characters. Input: one byte of options, 16 argument numbers, the template
// (UTF-16 units for the wide form, bytes for the narrow one).
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "safe_arguments.h"

namespace {

// %99 with a '*' width and precision reads up to argument 101.
constexpr size_t argument_count = 102;
constexpr DWORD longest_message = 0xFFFF;

struct options {
  bool narrow, allocate, ignore_inserts;
  DWORD max_width;
};

options read_options(const uint8_t *&data, size_t &size) {
  options o{};
  if (size == 0) return o;
  const uint8_t b = *data++;
  --size;
  o.narrow = b & 1;
  o.allocate = b & 2;
  o.ignore_inserts = b & 4;
  static const DWORD widths[] = {0, 0, 0, 0, 1, 8, 40, FORMAT_MESSAGE_MAX_WIDTH_MASK};
  o.max_width = widths[(b >> 3) & 7];
  return o;
}

template <class Char>
void check(DWORD n, const Char *text) {
  if (n == 0) return;
  if (n > longest_message || text[n] != 0) std::abort();
}

template <class Char, class Format>
void run(Format format_message, const std::basic_string<Char> &source, const options &o, DWORD_PTR *args) {
  DWORD flags = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | o.max_width;
  if (o.ignore_inserts) flags |= FORMAT_MESSAGE_IGNORE_INSERTS;
  if (o.allocate) {
    Char *allocated = nullptr;
    const DWORD n = format_message(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, source.c_str(), 0, 0,
                                   reinterpret_cast<Char *>(&allocated), 0, reinterpret_cast<va_list *>(args));
    if (n && !allocated) std::abort();
    if (allocated) {
      check(n, allocated);
      LocalFree(allocated);
    }
  } else {
    std::vector<Char> buffer(512);
    const DWORD n = format_message(flags, source.c_str(), 0, 0, buffer.data(), DWORD(buffer.size()),
                                   reinterpret_cast<va_list *>(args));
    if (n >= buffer.size()) std::abort();
    check(n, buffer.data());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const options o = read_options(data, size);
  const auto &pool = fuzz::safe_arguments::get();
  DWORD_PTR args[argument_count];
  for (size_t i = 0; i < argument_count; ++i) args[i] = pool.value(i < 16 ? fuzz::safe_arguments::take(data, size) : 0);
  if (o.narrow) {
    run<char>(FormatMessageA, std::string(reinterpret_cast<const char *>(data), size), o, args);
  } else {
    std::u16string source(size / 2, u'\0');
    for (size_t i = 0; i < source.size(); ++i) source[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    run<char16_t>(FormatMessageW, source, o, args);
  }
  return 0;
}
