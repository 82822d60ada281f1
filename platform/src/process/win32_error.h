// Windows error codes for the C library's errno values.
#pragma once
#include <windows.h>

#include <string>

namespace qm::process {

// The Windows code for err; ENOENT becomes ERROR_FILE_NOT_FOUND here, and
// path_error tells a missing file from a missing directory.
DWORD win32_error_from_errno(int err);

// For an operation on path that failed with err: ENOENT is
// ERROR_FILE_NOT_FOUND when the parent directory exists and
// ERROR_PATH_NOT_FOUND when it does not, as Windows distinguishes them.
DWORD path_error(int err, const std::string &path);

// SetLastError(win32_error_from_errno(errno)).
void set_last_error_from_errno();

}  // namespace qm::process
