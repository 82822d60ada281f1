// Synchronous transfers and the file pointer of file handles.
#include <windows.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "base/api_entry.h"
#include "process/file_object.h"
#include "process/win32_error.h"

using namespace qm::process;

namespace {

// The exports resolve the handle with lookup_file, check the access it carries where the operation
// needs it, and then work on the descriptor. The file pointer is the descriptor's own kernel
// offset; no copy is kept here. Operations that need several calls on that offset hold
// pointer_lock throughout, while plain reads and writes let the kernel advance it and do not take
// the lock. Helpers leave errno for the export to translate, except move_pointer, which sets the
// last error itself.
constexpr DWORD end_of_file_offset = 0xFFFFFFFF;
constexpr ULONG_PTR status_end_of_file = 0xC0000011;

off_t overlapped_offset(const OVERLAPPED &ov) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // OffsetHigh 1 with Offset 0x10 gives 0x100000010.
  return static_cast<off_t>((static_cast<uint64_t>(ov.OffsetHigh) << 32) | ov.Offset);
}

// A transfer with an OVERLAPPED on a synchronous handle is complete when the
// call returns: its status, count and event say so, as Windows sets them.
void begin(LPOVERLAPPED ov) {
  // Reset before the transfer, so that a signal left from an earlier one is not taken for this
  // one's completion.
  if (ov->hEvent) ResetEvent(ov->hEvent);
}

void complete(LPOVERLAPPED ov, DWORD transferred) {
  // Status and count are stored before the event is set, so a thread woken by it finds both filled
  // in.
  ov->Internal = 0;
  ov->InternalHigh = transferred;
  if (ov->hEvent) SetEvent(ov->hEvent);
}

// One read() (restarted only when interrupted before any data moved).
ssize_t read_once(int fd, void *buffer, size_t size) {
  ssize_t n;
  do n = read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

// Like read_once, but pread leaves the descriptor's offset alone; ReadFile moves it afterwards.
ssize_t pread_once(int fd, void *buffer, size_t size, off_t offset) {
  ssize_t n;
  do n = pread(fd, buffer, size, offset);
  while (n < 0 && errno == EINTR);
  return n;
}

// One write() for the whole buffer; only a short write (a full disk, a
// signal) makes further calls for the rest.
ssize_t write_all(int fd, const char *data, size_t size, off_t offset, bool positioned) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = positioned ? pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done))
                           : write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Once some bytes are written, an error is reported as a short count rather than -1, so the
      // caller still learns how much reached the file. WriteFile turns that short count into a
      // failure.
      return done ? static_cast<ssize_t>(done) : -1;
    }
    // A write that makes no progress ends the loop, which would otherwise spin for ever.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

std::optional<off_t> file_size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return st.st_size;
}

// Moves the pointer of f; the new position, or nullopt with the error set.
std::optional<int64_t> move_pointer(file_object &f, int64_t distance, DWORD method, bool must_fit_32_bits) {
  // The method is unsigned and FILE_BEGIN, FILE_CURRENT and FILE_END are 0, 1 and 2, so one
  // comparison rejects every other value.
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // Held from reading the base to the final seek; otherwise two relative moves could start from
  // the same base and one would be lost.
  std::lock_guard guard(f.pointer_lock());
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(f.fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    auto size = file_size(f.fd());
    // A failed size query becomes -1, the value a failed lseek gives, so one check below serves
    // both, with errno still set.
    base = size ? *size : -1;
  }
  if (base < 0) {
    set_last_error_from_errno();
    return std::nullopt;
  }
  int64_t position;
  // Checked addition, as signed overflow is undefined. With base 100, a distance of -150 gives -50
  // and fails as a negative seek below.
  if (__builtin_add_overflow(base, distance, &position)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (position < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return std::nullopt;
  }
  // 0xFFFFFFFF itself still passes, although it equals SetFilePointer's failure value.
  if (must_fit_32_bits && position > static_cast<int64_t>(std::numeric_limits<DWORD>::max())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // All checks come first, so a refused move leaves the pointer where it was. A position past the
  // end is accepted and does not by itself lengthen the file.
  if (lseek(f.fd(), position, SEEK_SET) < 0) {
    set_last_error_from_errno();
    return std::nullopt;
  }
  return position;
}

}  // namespace

QM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                            LPOVERLAPPED lpOverlapped) {
  qm::api_entry();
  // Cleared before any check, so the early failures report zero bytes.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto file = lookup_file(hFile);
  if (!file) return FALSE;
  if (!file->can_read()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!lpBuffer && nNumberOfBytesToRead) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  ssize_t n;
  if (lpOverlapped) {
    begin(lpOverlapped);
    std::lock_guard guard(file->pointer_lock());
    off_t offset = overlapped_offset(*lpOverlapped);
    n = pread_once(file->fd(), lpBuffer, nNumberOfBytesToRead, offset);
    // A positioned read on a synchronous handle also moves the file pointer: 100 bytes read at
    // 4096 leave it at 4196. The lock keeps other pointer moves from falling between the two
    // calls.
    if (n >= 0) lseek(file->fd(), offset + n, SEEK_SET);
  } else {
    // No pointer_lock here, so a read waiting on a pipe or terminal does not hold up those who
    // need the lock.
    n = read_once(file->fd(), lpBuffer, nNumberOfBytesToRead);
  }
  if (n < 0) {
    set_last_error_from_errno();
    return FALSE;
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(n);
  if (lpOverlapped) {
    complete(lpOverlapped, static_cast<DWORD>(n));
    // At or past the end a positioned read fails, unlike a plain one.
    if (n == 0 && nNumberOfBytesToRead) {
      // complete() has already stored the zero count and set the event; only the status changes. A
      // request for zero bytes does not come here and succeeds.
      lpOverlapped->Internal = status_end_of_file;
      SetLastError(ERROR_HANDLE_EOF);
      return FALSE;
    }
  }
  return TRUE;
}

QM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                             LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  qm::api_entry();
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto file = lookup_file(hFile);
  if (!file) return FALSE;
  if (!file->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!lpBuffer && nNumberOfBytesToWrite) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // An empty write succeeds without touching the descriptor, so the pointer stays put even when an
  // offset is given.
  if (!nNumberOfBytesToWrite) {
    if (lpOverlapped) complete(lpOverlapped, 0);
    return TRUE;
  }
  const char *data = static_cast<const char *>(lpBuffer);
  ssize_t n;
  if (lpOverlapped) {
    begin(lpOverlapped);
    std::lock_guard guard(file->pointer_lock());
    // Both halves all ones ask for an append at the current end. Taken as a plain offset they
    // would become -1, which pwrite rejects.
    bool at_end = lpOverlapped->Offset == end_of_file_offset && lpOverlapped->OffsetHigh == end_of_file_offset;
    off_t offset = at_end ? file_size(file->fd()).value_or(0) : overlapped_offset(*lpOverlapped);
    n = write_all(file->fd(), data, nNumberOfBytesToWrite, offset, true);
    if (n >= 0) lseek(file->fd(), offset + n, SEEK_SET);
  } else {
    n = write_all(file->fd(), data, nNumberOfBytesToWrite, 0, false);
  }
  if (n < 0) {
    set_last_error_from_errno();
    return FALSE;
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(n);
  if (lpOverlapped) complete(lpOverlapped, static_cast<DWORD>(n));
  // A partial write fails but still reports its count: 1000 of 4096 bytes stores 1000 and returns
  // FALSE.
  if (static_cast<DWORD>(n) < nNumberOfBytesToWrite) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}

QM_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  qm::api_entry();
  auto file = lookup_file(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is the signed 32-bit value, and the
  // result must be representable in the 32-bit return value.
  int64_t distance = lpDistanceToMoveHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                static_cast<uint32_t>(lDistanceToMove))
                         : lDistanceToMove;
  // Joined with a high part, the halves form one signed 64-bit distance: high -1 and low -10 mean
  // -10. Passing no high part turns on the 32-bit limit.
  auto position = move_pointer(*file, distance, dwMoveMethod, !lpDistanceToMoveHigh);
  if (!position) return INVALID_SET_FILE_POINTER;
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(*position) >> 32);
  DWORD low = static_cast<DWORD>(*position);
  // A low part that looks like the failure value tells success by the error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

QM_API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                    DWORD dwMoveMethod) {
  qm::api_entry();
  auto file = lookup_file(hFile);
  if (!file) return FALSE;
  // The 64-bit result has room for any position, so no 32-bit limit applies.
  auto position = move_pointer(*file, liDistanceToMove.QuadPart, dwMoveMethod, false);
  if (!position) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = *position;
  return TRUE;
}

QM_API BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  qm::api_entry();
  auto file = lookup_file(hFile);
  if (!file) return FALSE;
  if (!file->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Keeps the pointer from moving between reading it and cutting the file there.
  std::lock_guard guard(file->pointer_lock());
  off_t position = lseek(file->fd(), 0, SEEK_CUR);
  // ftruncate works both ways: with the pointer at 1000, a 400-byte file grows to 1000 with zeros,
  // and a longer one is cut. The pointer itself does not move.
  if (position < 0 || ftruncate(file->fd(), position) != 0) {
    set_last_error_from_errno();
    return FALSE;
  }
  return TRUE;
}

QM_API BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  qm::api_entry();
  auto file = lookup_file(hFile);
  if (!file) return FALSE;
  if (!file->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Terminals and pipes have nothing to flush.
  if (fsync(file->fd()) != 0 && errno != EINVAL && errno != EROFS) {
    set_last_error_from_errno();
    return FALSE;
  }
  return TRUE;
}

QM_API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  qm::api_entry();
  auto file = lookup_file(hFile);
  if (!file) return FALSE;
  if (!lpFileSize) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  auto size = file_size(file->fd());
  if (!size) {
    set_last_error_from_errno();
    return FALSE;
  }
  lpFileSize->QuadPart = *size;
  return TRUE;
}

QM_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  qm::api_entry();
  LARGE_INTEGER size;
  // The last error is already set by GetFileSizeEx when it fails.
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  DWORD low = static_cast<DWORD>(size.QuadPart);
  // A size such as 0x1FFFFFFFF has a low half equal to the failure value, so the cleared error
  // marks it as a success.
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

QM_API DWORD WINAPI GetFileType(HANDLE hFile) {
  qm::api_entry();
  auto file = lookup_file(hFile);
  if (!file) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) {
    set_last_error_from_errno();
    return FILE_TYPE_UNKNOWN;
  }
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  // The query worked but the mode fits no known type; the cleared error tells this apart from a
  // failed call, which returns the same value.
  SetLastError(ERROR_SUCCESS);
  return FILE_TYPE_UNKNOWN;
}
