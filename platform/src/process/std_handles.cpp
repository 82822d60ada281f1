// The standard handles: file handles over descriptors 0, 1 and 2, made on
// first use. The descriptors belong to the process, so closing a standard
// handle leaves them open for the C library.
#include <windows.h>

#include <fcntl.h>

#include <mutex>

#include "base/api_entry.h"
#include "process/file_object.h"

using namespace qm::process;

namespace {

struct std_handles {
  std::mutex lock;
  HANDLE handles[3] = {};
  bool made[3] = {};
};

std_handles &the_std_handles() {
  static std_handles *h = new std_handles;
  return *h;
}

// Index 0, 1, 2 for STD_INPUT/OUTPUT/ERROR_HANDLE, -1 for anything else.
int index_of(DWORD n) {
  switch (n) {
    case STD_INPUT_HANDLE: return 0;
    case STD_OUTPUT_HANDLE: return 1;
    case STD_ERROR_HANDLE: return 2;
    default: return -1;
  }
}

// A handle over descriptor fd with the access it was opened with; null when
// the process has no such descriptor, as a process without a console has no
// standard handles on Windows.
HANDLE handle_for_descriptor(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return nullptr;
  DWORD access = 0;
  int mode = flags & O_ACCMODE;
  if (mode == O_RDONLY || mode == O_RDWR) access |= FILE_READ_DATA;
  if (mode == O_WRONLY || mode == O_RDWR) access |= FILE_WRITE_DATA;
  auto file = std::make_shared<file_object>(fd, file_object::ownership::borrowed, access, share_lease{});
  return qm::kernel::insert_handle(std::move(file));
}

}  // namespace

QM_API HANDLE WINAPI GetStdHandle(DWORD nStdHandle) {
  qm::api_entry();
  int index = index_of(nStdHandle);
  if (index < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  std_handles &s = the_std_handles();
  std::lock_guard guard(s.lock);
  if (!s.made[index]) {
    s.handles[index] = handle_for_descriptor(index);
    s.made[index] = true;
  }
  return s.handles[index];
}

QM_API BOOL WINAPI SetStdHandle(DWORD nStdHandle, HANDLE hHandle) {
  qm::api_entry();
  int index = index_of(nStdHandle);
  if (index < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std_handles &s = the_std_handles();
  std::lock_guard guard(s.lock);
  s.handles[index] = hHandle;
  s.made[index] = true;
  return TRUE;
}
