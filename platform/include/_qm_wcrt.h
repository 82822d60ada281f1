/* The C runtime's formatting and string functions for WCHAR text, with the
 * conventions of Windows' C runtime: in the wide functions %s/%ls/%ws take a
 * wide string and %S/%hs a narrow one (%c and %C alike); `l` is 32 bits;
 * I64/I32/I size prefixes; %p prints the pointer as 16 upper-case hex digits;
 * a null string prints "(null)". The narrow functions mirror that (%s narrow,
 * %S wide). Narrow text is UTF-8, the ANSI code page here.
 *
 * Return values follow the C runtime: _vsnwprintf returns -1 when the output
 * does not fit (leaving the buffer unterminated), the count when it fits
 * exactly (also unterminated). Not a Windows header. */
#pragma once
#include "minwinbase.h"
#include <stdarg.h>
#include <stddef.h>

#ifndef _ERRNO_T_DEFINED
#  define _ERRNO_T_DEFINED
typedef int errno_t;
#endif
#ifndef _TRUNCATE
#  define _TRUNCATE ((size_t)-1)
#endif

QM_BEGIN_DECLS
QM_API int _vsnwprintf(WCHAR *buffer, size_t count, const WCHAR *format, va_list argptr);
QM_API int _snwprintf(WCHAR *buffer, size_t count, const WCHAR *format, ...);
QM_API int _vsnwprintf_s(WCHAR *buffer, size_t sizeOfBuffer, size_t count, const WCHAR *format, va_list argptr);
QM_API int _snwprintf_s(WCHAR *buffer, size_t sizeOfBuffer, size_t count, const WCHAR *format, ...);
QM_API int vswprintf_s(WCHAR *buffer, size_t numberOfElements, const WCHAR *format, va_list argptr);
QM_API int swprintf_s(WCHAR *buffer, size_t numberOfElements, const WCHAR *format, ...);
QM_API int _vscwprintf(const WCHAR *format, va_list argptr);
QM_API int _scwprintf(const WCHAR *format, ...);

QM_API int _vsnprintf(char *buffer, size_t count, const char *format, va_list argptr);
QM_API int _snprintf(char *buffer, size_t count, const char *format, ...);
QM_API int _vscprintf(const char *format, va_list argptr);
QM_API int _scprintf(const char *format, ...);

QM_API int _wcsicmp(const WCHAR *string1, const WCHAR *string2);
QM_API int _wcsnicmp(const WCHAR *string1, const WCHAR *string2, size_t count);
QM_END_DECLS

#ifdef __cplusplus
/* The standard wide string functions for WCHAR. They overload the C
 * library's wchar_t ones (wchar_t is 32 bits here), so portable code keeps
 * calling them by their usual names. */
inline size_t wcslen(const WCHAR *s) {
  const WCHAR *p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}
inline size_t wcsnlen(const WCHAR *s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
inline int wcscmp(const WCHAR *a, const WCHAR *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b ? 0 : (*a < *b ? -1 : 1);
}
inline int wcsncmp(const WCHAR *a, const WCHAR *b, size_t n) {
  for (; n; --n, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) break;
  }
  return 0;
}
inline const WCHAR *wcschr(const WCHAR *s, WCHAR c) {
  for (;; ++s) {
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
inline WCHAR *wcschr(WCHAR *s, WCHAR c) { return const_cast<WCHAR *>(wcschr(static_cast<const WCHAR *>(s), c)); }
inline const WCHAR *wcsrchr(const WCHAR *s, WCHAR c) {
  const WCHAR *last = nullptr;
  for (;; ++s) {
    if (*s == c) last = s;
    if (!*s) return last;
  }
}
inline WCHAR *wcsrchr(WCHAR *s, WCHAR c) { return const_cast<WCHAR *>(wcsrchr(static_cast<const WCHAR *>(s), c)); }
#endif
