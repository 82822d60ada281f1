/* FormatMessage: system message texts and message-string formatting.
 * Included by winbase.h; not a Windows header. */
#pragma once
#include "minwinbase.h"
#include <stdarg.h>

/* Inserts such as %1 pass through to the output unchanged, and Arguments is not used. */
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
/* Arguments is then a DWORD_PTR array cast to va_list *, not a real va_list. */
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
/* The low byte is a number, not flag bits: OR in 40 for lines of at most 40 characters. */
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
/* lpBuffer then carries the address of a pointer, cast to the string type; the caller releases the
   result with LocalFree. */
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100

QM_BEGIN_DECLS
WINBASEAPI DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                       LPWSTR lpBuffer, DWORD nSize, va_list *Arguments);
WINBASEAPI DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                       LPSTR lpBuffer, DWORD nSize, va_list *Arguments);
QM_END_DECLS

#ifdef UNICODE
#  define FormatMessage FormatMessageW
#else
#  define FormatMessage FormatMessageA
#endif
