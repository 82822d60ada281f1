// Operations on file names: deletion, directories and attributes.
#include <windows.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/api_entry.h"
#include "process/file_path.h"
#include "process/share_table.h"
#include "process/win32_error.h"

using namespace qm::process;

namespace {

// Takes the errno value as an argument, so nothing called in here can change it first. The false
// suits callers that return BOOL; GetFileAttributesW ignores it and returns its own failure value.
bool fail_for(int err, const std::string &path) {
  SetLastError(path_error(err, path));
  return false;
}

// True only when owner, group and others all lack write permission: 0444 and 0555 count as
// read-only, 0464 does not.
bool read_only(const struct stat &st) { return !(st.st_mode & 0222); }

}  // namespace

QM_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  qm::api_entry();
  auto path = native_path_or_set_error(lpFileName);
  if (!path) return FALSE;
  struct stat st;
  // lstat looks at a symbolic link itself, so a link is deleted rather than its target, and a
  // dangling link can be deleted too.
  if (lstat(path->c_str(), &st) != 0) return fail_for(errno, *path);
  // unlink asks for write permission on the directory, not on the file, so the file's own
  // read-only state has to be tested here.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && read_only(st))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The name goes at once, as with Windows' POSIX delete semantics; handles
  // that allowed deletion keep the file's data.
  if (!deletion_shared({st.st_dev, st.st_ino})) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(path->c_str()) != 0) return fail_for(errno, *path);
  return TRUE;
}

QM_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  qm::api_entry();
  (void)lpSecurityAttributes;
  auto path = native_path_or_set_error(lpPathName);
  if (!path) return FALSE;
  if (mkdir(path->c_str(), 0777) != 0) {
    // A missing parent is a missing path, whatever the last component.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32_error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

QM_API BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  qm::api_entry();
  auto path = native_path_or_set_error(lpPathName);
  if (!path) return FALSE;
  if (rmdir(path->c_str()) != 0) {
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : path_error(errno, *path));
    return FALSE;
  }
  return TRUE;
}

QM_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  qm::api_entry();
  auto path = native_path_or_set_error(lpFileName);
  if (!path) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  // stat follows links: the attributes are those of the target, and a dangling link fails.
  if (stat(path->c_str(), &st) != 0) {
    fail_for(errno, *path);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if (read_only(st)) attributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it stands in when no other bit is set.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

QM_API BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  qm::api_entry();
  auto path = native_path_or_set_error(lpFileName);
  if (!path) return FALSE;
  struct stat st;
  if (stat(path->c_str(), &st) != 0) return fail_for(errno, *path);
  // Directories are left as they are, since without write bits no entry could be added or removed.
  // GetFileAttributesW likewise never reports them as read-only.
  if (S_ISDIR(st.st_mode)) return TRUE;
  // Read-only clears every write bit; clearing it gives the owner's back.
  mode_t mode = st.st_mode & 07777;
  // For example, 0664 becomes 0444 when set and 0644 when cleared again, so the group's bit does
  // not return. Clearing leaves a file that has any write bit unchanged.
  if (dwFileAttributes & FILE_ATTRIBUTE_READONLY) mode &= ~0222;
  else if (read_only(st)) mode |= 0200;
  if (chmod(path->c_str(), mode) != 0) return fail_for(errno, *path);
  return TRUE;
}
