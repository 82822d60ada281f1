/*
 * Converts a Windows name to UTF-8 and then turns backslashes into slashes, giving the error code
 * either to the caller or to SetLastError.
 */
#include "process/file_path.h"

#include <algorithm>

#include "text/utf.h"

namespace qm::process {

std::optional<std::string> native_path(LPCWSTR name, DWORD &error) {
  if (!name || !*name) {
    error = ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  auto path = qm::text::utf16_to_utf8_strict(name);
  if (!path) {
    error = ERROR_INVALID_NAME;
    return std::nullopt;
  }
  // Replacing single bytes works because UTF-8 never uses an ASCII byte inside a multibyte
  // character.
  std::replace(path->begin(), path->end(), '\\', '/');
  return path;
}

std::optional<std::string> native_path_or_set_error(LPCWSTR name) {
  DWORD error = ERROR_SUCCESS;
  auto path = native_path(name, error);
  if (!path) SetLastError(error);
  return path;
}

}  // namespace qm::process
