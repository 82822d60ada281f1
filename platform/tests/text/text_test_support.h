// Helpers shared by the text suites. Portable: builds against this layer and
// against MinGW-w64 (where WCHAR is wchar_t).
#pragma once
#include <windows.h>

#include <stdio.h>

#include <string>

namespace text_test {

// Printable form of UTF-16 units for assertions: ASCII as is, the rest as \uXXXX.
inline std::string show(const WCHAR *s, size_t n) {
  std::string r;
  char hex[8];
  for (size_t i = 0; i < n; ++i) {
    const unsigned u = static_cast<unsigned>(s[i]) & 0xFFFF;
    if (u >= 0x20 && u < 0x7F) {
      r += static_cast<char>(u);
    } else {
      snprintf(hex, sizeof hex, "\\u%04x", u);
      r += hex;
    }
  }
  return r;
}

inline std::string show(const WCHAR *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return show(s, n);
}

inline std::string show_bytes(const char *s, size_t n) {
  std::string r;
  char hex[8];
  for (size_t i = 0; i < n; ++i) {
    const unsigned u = static_cast<unsigned char>(s[i]);
    if (u >= 0x20 && u < 0x7F) {
      r += static_cast<char>(u);
    } else {
      snprintf(hex, sizeof hex, "\\x%02x", u);
      r += hex;
    }
  }
  return r;
}

// Wine is the Windows reference these suites are compared with; where it
// knowingly differs from Windows, a case says so and is skipped there.
inline bool running_under_wine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace text_test
