/*
 * Translates errno values to Windows error codes. Several errno values share one code, and
 * unlisted ones become ERROR_GEN_FAILURE. path_error uses the same mapping except for ENOENT,
 * where it looks at the file system.
 */
#include "process/win32_error.h"

#include <errno.h>
#include <sys/stat.h>

namespace qm::process {

DWORD win32_error_from_errno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL:
    case ESPIPE: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ETXTBSY:
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EFBIG: return ERROR_DISK_FULL;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD path_error(int err, const std::string &path) {
  if (err != ENOENT) return win32_error_from_errno(err);
  // Trailing slashes are skipped before the parent is cut off: "/a/b/" gives "/a", "/b" gives "/",
  // and a bare "b" gives ".".
  size_t slash = path.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  // A parent that exists but is not a directory also counts as a missing path.
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

void set_last_error_from_errno() { SetLastError(win32_error_from_errno(errno)); }

}  // namespace qm::process
