// The C runtime's printf family for WCHAR (and its narrow twins), with the
// runtime's return conventions. Where the Windows runtime would call its
// invalid-parameter handler (which ends the process by default), these set
// errno and return -1 instead.
#include <windows.h>

#include <cerrno>
#include <climits>

#include "base/api_entry.h"
#include "text/crt_format.h"

namespace {

using qm::text::arg_list;
using qm::text::bounded_output;

// Formats into buffer[0 .. capacity) and returns the full length, or -1
// (errno EINVAL) for a refused directive.
template <class Char>
long long format(Char *buffer, size_t capacity, const Char *format, va_list list) {
  arg_list args;
  va_copy(args.ap, list);
  bounded_output<Char> sink(buffer, capacity);
  const bool ok = qm::text::crt_format(sink, format, args);
  va_end(args.ap);
  if (!ok) {
    errno = EINVAL;
    return -1;
  }
  return sink.count() > INT_MAX ? -1 : static_cast<long long>(sink.count());
}

int invalid(int error) {
  errno = error;
  return -1;
}

// -1 when the output exceeds count; exactly count units leave the buffer
// unterminated; a null buffer with count 0 asks for the length.
template <class Char>
int vsn_printf(Char *buffer, size_t count, const Char *fmt, va_list list) {
  if (!fmt || (!buffer && count)) return invalid(EINVAL);
  const long long n = format(buffer, count, fmt, list);
  if (n < 0) return -1;
  if (!buffer) return static_cast<int>(n);
  if (static_cast<unsigned long long>(n) > count) return -1;
  if (static_cast<unsigned long long>(n) < count) buffer[n] = 0;
  return static_cast<int>(n);
}

// The secure form: always terminated. With count _TRUNCATE (or below the
// buffer size) the output is cut and -1 returned; otherwise output that
// does not fit empties the buffer and fails with ERANGE.
template <class Char>
int vsn_printf_s(Char *buffer, size_t size, size_t count, const Char *fmt, va_list list) {
  if (count == 0 && !buffer && size == 0) return 0;
  if (!buffer || size == 0) return invalid(EINVAL);
  buffer[0] = 0;
  if (!fmt) return invalid(EINVAL);
  const bool may_cut = count == _TRUNCATE || count < size;
  const size_t limit = count < size ? count : size - 1;
  const long long n = format(buffer, limit, fmt, list);
  if (n < 0) {
    buffer[0] = 0;
    return -1;
  }
  if (static_cast<unsigned long long>(n) <= limit) {
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  if (may_cut) {
    buffer[limit] = 0;
    return -1;
  }
  buffer[0] = 0;
  return invalid(ERANGE);
}

template <class Char>
int vs_printf_s(Char *buffer, size_t size, const Char *fmt, va_list list) {
  if (!buffer || size == 0) return invalid(EINVAL);
  buffer[0] = 0;
  if (!fmt) return invalid(EINVAL);
  const long long n = format(buffer, size - 1, fmt, list);
  if (n < 0) {
    buffer[0] = 0;
    return -1;
  }
  if (static_cast<unsigned long long>(n) > size - 1) {
    buffer[0] = 0;
    return invalid(ERANGE);
  }
  buffer[n] = 0;
  return static_cast<int>(n);
}

template <class Char>
int vsc_printf(const Char *fmt, va_list list) {
  if (!fmt) return invalid(EINVAL);
  return static_cast<int>(format<Char>(nullptr, 0, fmt, list));
}

}  // namespace

QM_API int _vsnwprintf(WCHAR *buffer, size_t count, const WCHAR *format, va_list argptr) {
  qm::api_entry();
  return vsn_printf(buffer, count, format, argptr);
}

QM_API int _snwprintf(WCHAR *buffer, size_t count, const WCHAR *format, ...) {
  qm::api_entry();
  va_list list;
  va_start(list, format);
  const int n = vsn_printf(buffer, count, format, list);
  va_end(list);
  return n;
}

QM_API int _vsnwprintf_s(WCHAR *buffer, size_t sizeOfBuffer, size_t count, const WCHAR *format, va_list argptr) {
  qm::api_entry();
  return vsn_printf_s(buffer, sizeOfBuffer, count, format, argptr);
}

QM_API int _snwprintf_s(WCHAR *buffer, size_t sizeOfBuffer, size_t count, const WCHAR *format, ...) {
  qm::api_entry();
  va_list list;
  va_start(list, format);
  const int n = vsn_printf_s(buffer, sizeOfBuffer, count, format, list);
  va_end(list);
  return n;
}

QM_API int vswprintf_s(WCHAR *buffer, size_t numberOfElements, const WCHAR *format, va_list argptr) {
  qm::api_entry();
  return vs_printf_s(buffer, numberOfElements, format, argptr);
}

QM_API int swprintf_s(WCHAR *buffer, size_t numberOfElements, const WCHAR *format, ...) {
  qm::api_entry();
  va_list list;
  va_start(list, format);
  const int n = vs_printf_s(buffer, numberOfElements, format, list);
  va_end(list);
  return n;
}

QM_API int _vscwprintf(const WCHAR *format, va_list argptr) {
  qm::api_entry();
  return vsc_printf(format, argptr);
}

QM_API int _scwprintf(const WCHAR *format, ...) {
  qm::api_entry();
  va_list list;
  va_start(list, format);
  const int n = vsc_printf(format, list);
  va_end(list);
  return n;
}

QM_API int _vsnprintf(char *buffer, size_t count, const char *format, va_list argptr) {
  qm::api_entry();
  return vsn_printf(buffer, count, format, argptr);
}

QM_API int _snprintf(char *buffer, size_t count, const char *format, ...) {
  qm::api_entry();
  va_list list;
  va_start(list, format);
  const int n = vsn_printf(buffer, count, format, list);
  va_end(list);
  return n;
}

QM_API int _vscprintf(const char *format, va_list argptr) {
  qm::api_entry();
  return vsc_printf(format, argptr);
}

QM_API int _scprintf(const char *format, ...) {
  qm::api_entry();
  va_list list;
  va_start(list, format);
  const int n = vsc_printf(format, list);
  va_end(list);
  return n;
}
