// Windows file names to the file system's names: UTF-16 becomes UTF-8 and
// '\\' separates components as '/' does, because Windows code builds paths
// with either. A backslash inside a Linux file name is therefore out of
// reach through this layer. There are no drive letters.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace qm::process {

// The native path, or nullopt with the Windows error in error:
// ERROR_PATH_NOT_FOUND for a null or empty name, ERROR_INVALID_NAME for an
// unpaired surrogate.
std::optional<std::string> native_path(LPCWSTR name, DWORD &error);

// native_path that reports its failure with SetLastError.
std::optional<std::string> native_path_or_set_error(LPCWSTR name);

}  // namespace qm::process
