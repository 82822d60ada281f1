// CreateFileW: dispositions, access, share modes and the read-only
// attribute, answered with Windows' errors. Opening never blocks: a FIFO or
// a socket at a disk path is refused, as Windows keeps pipes in a namespace
// of their own and never meets one there.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "base/api_entry.h"
#include "process/file_object.h"
#include "process/file_path.h"
#include "process/win32_error.h"

using namespace qm::process;

namespace {

// A descriptor that closes itself unless released.
class fd_guard {
 public:
  explicit fd_guard(int fd = -1) : fd_(fd) {}
  fd_guard(const fd_guard &) = delete;
  fd_guard &operator=(const fd_guard &) = delete;
  ~fd_guard() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct opened {
  int error = 0;       // errno of the failed open
  bool existed = false;
};

bool needs_truncation(DWORD disposition, bool existed) {
  return disposition == TRUNCATE_EXISTING || (disposition == CREATE_ALWAYS && existed);
}

// A FIFO or socket file: not a file that CreateFileW opens.
bool is_pipe_or_socket(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode); }

// Opens or creates the file as the disposition says; the existing file is
// not truncated here, because the share check must come first.
opened open_for_disposition(const std::string &path, DWORD disposition, int mode_flags, mode_t create_mode,
                            fd_guard &fd) {
  opened result;
  for (;;) {
    if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
      fd.reset(open(path.c_str(), mode_flags | O_CREAT | O_EXCL, create_mode));
      if (fd.get() >= 0) return result;
      if (errno != EEXIST || disposition == CREATE_NEW) {
        result.error = errno;
        return result;
      }
    }
    fd.reset(open(path.c_str(), mode_flags));
    if (fd.get() >= 0) {
      result.existed = true;
      return result;
    }
    // Removed between the two opens: create it after all.
    if (errno == ENOENT && disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING) continue;
    result.error = errno;
    return result;
  }
}

// The descriptor was opened without blocking (a FIFO without a writer or a
// serial line without carrier would wait in open()); its transfers block
// as Windows' synchronous handles do.
bool make_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

QM_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                 LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                 DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  qm::api_entry();
  (void)hTemplateFile;
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  auto path = native_path_or_set_error(lpFileName);
  if (!path) return INVALID_HANDLE_VALUE;

  DWORD access = shared_access_classes(dwDesiredAccess);
  bool reads = access & FILE_READ_DATA;
  bool writes = access & (FILE_WRITE_DATA | FILE_APPEND_DATA);
  // Truncation needs a writable descriptor even for a handle that may not write.
  bool may_truncate = dwCreationDisposition == TRUNCATE_EXISTING || dwCreationDisposition == CREATE_ALWAYS;
  bool fd_writes = writes || may_truncate;
  int mode_flags = fd_writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (writes && !(access & FILE_WRITE_DATA)) mode_flags |= O_APPEND;
  if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) mode_flags |= O_DSYNC;
  if (!(lpSecurityAttributes && lpSecurityAttributes->bInheritHandle)) mode_flags |= O_CLOEXEC;
  mode_flags |= O_NONBLOCK | O_NOCTTY;
  mode_t create_mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

  fd_guard fd;
  opened result = open_for_disposition(*path, dwCreationDisposition, mode_flags, create_mode, fd);
  struct stat st;
  if (result.error) {
    // A FIFO without a reader (opened to write) and a socket file fail with ENXIO.
    const bool refused = result.error == ENXIO && stat(path->c_str(), &st) == 0 && is_pipe_or_socket(st.st_mode);
    SetLastError(refused ? ERROR_NOT_SUPPORTED : path_error(result.error, *path));
    return INVALID_HANDLE_VALUE;
  }

  if (fstat(fd.get(), &st) != 0) {
    set_last_error_from_errno();
    return INVALID_HANDLE_VALUE;
  }
  if (is_pipe_or_socket(st.st_mode)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  if (!make_blocking(fd.get())) {
    set_last_error_from_errno();
    return INVALID_HANDLE_VALUE;
  }
  // A directory opens only for backup semantics; a read-only file (no write
  // permission bit, which binds even the superuser here as on Windows)
  // refuses write access and replacement.
  bool is_directory = S_ISDIR(st.st_mode);
  bool read_only = result.existed && !(st.st_mode & 0222);
  if ((is_directory && !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) ||
      (read_only && (writes || needs_truncation(dwCreationDisposition, result.existed)))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  auto lease = acquire_share({st.st_dev, st.st_ino}, dwDesiredAccess, dwShareMode);
  if (!lease) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  if (needs_truncation(dwCreationDisposition, result.existed) && ftruncate(fd.get(), 0) != 0) {
    set_last_error_from_errno();
    return INVALID_HANDLE_VALUE;
  }

  std::string delete_path = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) ? *path : std::string{};
  auto file = std::make_shared<file_object>(fd.get(), file_object::ownership::owned, access, std::move(*lease),
                                            std::move(delete_path));
  fd.release();
  HANDLE handle = qm::kernel::insert_handle(std::move(file));
  if (!handle) return INVALID_HANDLE_VALUE;
  bool reports_existing = result.existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}
