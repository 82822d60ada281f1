// wsprintf: at most 1,023 characters and a terminator reach the buffer (the
// 1,024-character buffer of user32). An output of 1,023 characters or more
// is cut there and the function returns 1,024, as Windows' user32 does.
#include <windows.h>

#include "base/api_entry.h"
#include "text/user_format.h"

namespace {

constexpr size_t kept_units = 1023;

template <class Char>
int format_into(Char *out, const Char *format, va_list list) {
  if (!out) return 0;
  if (!format) {
    out[0] = 0;
    return 0;
  }
  qm::text::arg_list args;
  va_copy(args.ap, list);
  qm::text::bounded_output<Char> sink(out, kept_units);
  qm::text::user_format(sink, format, args);
  va_end(args.ap);
  const size_t n = sink.count();
  if (n < kept_units) {
    out[n] = 0;
    return static_cast<int>(n);
  }
  out[kept_units] = 0;
  return static_cast<int>(kept_units + 1);
}

}  // namespace

QM_API int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
  qm::api_entry();
  return format_into<char16_t>(lpOut, lpFmt, arglist);
}

QM_API int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  qm::api_entry();
  return format_into<char>(lpOut, lpFmt, arglist);
}

QM_API int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
  qm::api_entry();
  va_list list;
  va_start(list, lpFmt);
  const int n = format_into<char16_t>(lpOut, lpFmt, list);
  va_end(list);
  return n;
}

QM_API int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  qm::api_entry();
  va_list list;
  va_start(list, lpFmt);
  const int n = format_into<char>(lpOut, lpFmt, list);
  va_end(list);
  return n;
}
