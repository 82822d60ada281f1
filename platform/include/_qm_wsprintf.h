/* user32's formatter: wsprintf writes at most 1,023 characters and a
 * terminator (a 1,024-character buffer), knows no floating point and reads
 * `l` as 32 bits. Included by winuser.h; not a Windows header. */
#pragma once
#include "minwinbase.h"
#include <stdarg.h>

QM_BEGIN_DECLS
WINUSERAPI int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
WINUSERAPI int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
WINUSERAPI int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
WINUSERAPI int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
QM_END_DECLS

#ifdef UNICODE
#  define wsprintf wsprintfW
#  define wvsprintf wvsprintfW
#else
#  define wsprintf wsprintfA
#  define wvsprintf wvsprintfA
#endif
