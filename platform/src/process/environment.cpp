// The environment block. Windows matches variable names without regard to
// case; the exact name is tried first so that a case-sensitive pair of
// Linux variables still reads as each was written.
#include <windows.h>

#include <stdlib.h>
#include <strings.h>

#include <cstring>

#include "base/api_entry.h"
#include "text/utf.h"

extern char **environ;


namespace {

// The environment entry "NAME=value" whose name matches, or null.
const char *find_entry(const std::string &name) {
  const char *inexact = nullptr;
  for (char **entry = environ; entry && *entry; ++entry) {
    const char *equals = std::strchr(*entry, '=');
    if (!equals || static_cast<size_t>(equals - *entry) != name.size()) continue;
    if (std::strncmp(*entry, name.c_str(), name.size()) == 0) return *entry;
    if (!inexact && strncasecmp(*entry, name.c_str(), name.size()) == 0) inexact = *entry;
  }
  return inexact;
}

const char *find_variable(const std::string &name) {
  const char *entry = find_entry(name);
  return entry ? entry + name.size() + 1 : nullptr;
}

std::optional<std::string> variable_name(LPCWSTR name) {
  if (!name || !*name) return std::nullopt;
  auto utf8 = qm::text::utf16_to_utf8_strict(name);
  if (!utf8 || utf8->find('=') != std::string::npos) return std::nullopt;
  return utf8;
}

}  // namespace

QM_API DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  qm::api_entry();
  auto name = variable_name(lpName);
  const char *value = name ? find_variable(*name) : nullptr;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::u16string text = qm::text::utf8_to_utf16(value);
  // Too small a buffer: the size needed, terminator included.
  if (!lpBuffer || nSize <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(lpBuffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(text.size());
}

QM_API BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  qm::api_entry();
  auto name = variable_name(lpName);
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An existing variable keeps the spelling of its name.
  if (const char *entry = find_entry(*name)) name->assign(entry, name->size());
  int result;
  if (lpValue) {
    std::string value = qm::text::utf16_to_utf8(lpValue);
    result = setenv(name->c_str(), value.c_str(), 1);
  } else {
    result = unsetenv(name->c_str());
  }
  if (result != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}
