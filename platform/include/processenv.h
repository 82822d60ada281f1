/* The standard handles and the environment block. */
#pragma once
#include "minwinbase.h"

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

QM_BEGIN_DECLS
/* The standard handles are file handles over the process's descriptors 0, 1
 * and 2; closing one leaves the descriptor open. */
WINBASEAPI HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
WINBASEAPI BOOL WINAPI SetStdHandle(DWORD nStdHandle, HANDLE hHandle);

/* Names are matched exactly first, then without regard to ASCII case, as
 * Windows matches them. Values are UTF-8 in the process environment. */
WINBASEAPI DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
WINBASEAPI BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
QM_END_DECLS

#ifdef UNICODE
#  define GetEnvironmentVariable GetEnvironmentVariableW
#  define SetEnvironmentVariable SetEnvironmentVariableW
#endif
