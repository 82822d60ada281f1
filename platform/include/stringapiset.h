/* Text conversion and comparison: MultiByteToWideChar / WideCharToMultiByte,
 * CompareStringOrdinal, and the lstr* and CharUpper/CharLower helpers that
 * Windows declares in winbase.h and winuser.h (kept here so that every user
 * of winbase.h sees them). */
#pragma once
#include "minwinbase.h"
#include "winnls.h"

QM_BEGIN_DECLS
WINBASEAPI int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar);
WINBASEAPI int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar);
WINBASEAPI int WINAPI CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2,
                                           BOOL bIgnoreCase);

/* winbase.h on Windows. */
WINBASEAPI int WINAPI lstrlenW(LPCWSTR lpString);
WINBASEAPI int WINAPI lstrlenA(LPCSTR lpString);
WINBASEAPI int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
WINBASEAPI LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);

/* winuser.h on Windows. */
WINUSERAPI LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
WINUSERAPI LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
QM_END_DECLS

#ifdef UNICODE
#  define lstrlen lstrlenW
#  define lstrcmp lstrcmpW
#  define lstrcmpi lstrcmpiW
#  define lstrcpy lstrcpyW
#  define lstrcpyn lstrcpynW
#  define lstrcat lstrcatW
#  define CharUpper CharUpperW
#  define CharLower CharLowerW
#endif
