/*
 * Builds the temporary directory path from the first non-empty variable of TMPDIR, TMP and TEMP,
 * else /tmp, ending in a slash.
 */
#include <windows.h>

#include <stdlib.h>

#include <cstring>

#include "base/api_entry.h"
#include "text/utf.h"


QM_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  qm::api_entry();
  std::string dir = "/tmp";
  for (const char *name : {"TMPDIR", "TMP", "TEMP"}) {
    const char *value = getenv(name);
    if (value && *value) {
      dir = value;
      break;
    }
  }
  if (dir.back() != '/') dir += '/';
  std::u16string path = qm::text::utf8_to_utf16(dir);
  // Too small a buffer: the size needed, terminator included.
  if (!lpBuffer || nBufferLength <= path.size()) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(lpBuffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  // Success excludes the terminator: "/tmp/" returns 5, while a 5-unit buffer gets 6.
  return static_cast<DWORD>(path.size());
}
