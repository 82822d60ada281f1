// The runtime's case-blind comparisons. In the "C" locale that Windows
// programs start in, only A-Z and a-z compare equal across case.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "base/api_entry.h"

namespace {

unsigned fold(WCHAR c) { return (c >= u'A' && c <= u'Z') ? c + 0x20u : c; }

}  // namespace

QM_API int _wcsnicmp(const WCHAR *string1, const WCHAR *string2, size_t count) {
  qm::api_entry();
  if (!string1 || !string2) {
    errno = EINVAL;
    return INT_MAX;
  }
  for (; count; --count, ++string1, ++string2) {
    const unsigned a = fold(*string1), b = fold(*string2);
    if (a != b) return a < b ? -1 : 1;
    if (!a) break;
  }
  return 0;
}

QM_API int _wcsicmp(const WCHAR *string1, const WCHAR *string2) {
  qm::api_entry();
  return _wcsnicmp(string1, string2, SIZE_MAX);
}
