// lstr*, CompareStringOrdinal and CharUpper/CharLower. Where Windows catches
// an access fault (a null pointer given to lstrcpyW and friends), the null
// pointer is checked and Windows' answer for the fault is returned.
#include <windows.h>

#include "base/api_entry.h"
#include "text/case_map.h"
#include "text/collation.h"

namespace {

int wide_length(const WCHAR *s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// A null string sorts before every other string, the empty one included.
int compare_nulls(LPCWSTR a, LPCWSTR b) {
  if (!a) return b ? -1 : 0;
  return 1;
}

template <char16_t (*map)(char16_t)>
LPWSTR map_case(LPWSTR s) {
  // A pointer below 64K carries one character in its low word.
  const auto value = reinterpret_cast<ULONG_PTR>(s);
  if ((value >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(map(static_cast<char16_t>(value))));
  for (WCHAR *p = s; *p; ++p) *p = map(*p);
  return s;
}

}  // namespace

QM_API int WINAPI lstrlenW(LPCWSTR lpString) {
  qm::api_entry();
  return lpString ? wide_length(lpString) : 0;
}

QM_API int WINAPI lstrlenA(LPCSTR lpString) {
  qm::api_entry();
  if (!lpString) return 0;
  int n = 0;
  while (lpString[n]) ++n;
  return n;
}

QM_API int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  qm::api_entry();
  if (!lpString1 || !lpString2) return compare_nulls(lpString1, lpString2);
  const int order = qm::text::collate(lpString1, lpString2, false);
  return (order > 0) - (order < 0);
}

QM_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  qm::api_entry();
  if (!lpString1 || !lpString2) return compare_nulls(lpString1, lpString2);
  const int order = qm::text::collate(lpString1, lpString2, true);
  return (order > 0) - (order < 0);
}

QM_API LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
  qm::api_entry();
  if (!lpString1 || !lpString2) return nullptr;
  WCHAR *d = lpString1;
  while ((*d++ = *lpString2++)) {
  }
  return lpString1;
}

QM_API LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  qm::api_entry();
  if (!lpString1 || !lpString2) return nullptr;
  // Copies at most iMaxLength - 1 characters and always terminates; a
  // length of 0 leaves the buffer alone.
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}

QM_API LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
  qm::api_entry();
  if (!lpString1 || !lpString2) return nullptr;
  WCHAR *d = lpString1 + wide_length(lpString1);
  while ((*d++ = *lpString2++)) {
  }
  return lpString1;
}

QM_API int WINAPI CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2,
                                       BOOL bIgnoreCase) {
  qm::api_entry();
  if (!lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Any negative count means "terminated".
  const int n1 = cchCount1 < 0 ? wide_length(lpString1) : cchCount1;
  const int n2 = cchCount2 < 0 ? wide_length(lpString2) : cchCount2;
  const int common = n1 < n2 ? n1 : n2;
  for (int i = 0; i < common; ++i) {
    WCHAR a = lpString1[i], b = lpString2[i];
    if (bIgnoreCase) a = qm::text::to_upper(a), b = qm::text::to_upper(b);
    if (a != b) return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  if (n1 == n2) return CSTR_EQUAL;
  return n1 < n2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

QM_API LPWSTR WINAPI CharUpperW(LPWSTR lpsz) {
  qm::api_entry();
  return map_case<qm::text::to_upper>(lpsz);
}

QM_API LPWSTR WINAPI CharLowerW(LPWSTR lpsz) {
  qm::api_entry();
  return map_case<qm::text::to_lower>(lpsz);
}
