// The kernel object behind a file handle: a descriptor, the access the
// handle was opened with, and its share lease.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "kernel/object.h"
#include "process/share_table.h"

namespace qm::process {

class file_object : public qm::kernel::object {
 public:
  enum class ownership { owned, borrowed };

  file_object(int fd, ownership owns, DWORD access_classes, share_lease lease, std::string delete_on_close_path = {});
  ~file_object() override;

  int fd() const { return fd_; }
  bool can_read() const { return access_ & FILE_READ_DATA; }
  bool can_write() const { return access_ & (FILE_WRITE_DATA | FILE_APPEND_DATA); }
  // Held by every operation that reads and then moves the file pointer, so
  // that such a pair is not split by another thread using the same handle.
  std::mutex &pointer_lock() { return pointer_lock_; }

 private:
  int fd_;
  ownership owns_;
  DWORD access_;
  share_lease lease_;
  std::string delete_on_close_path_;
  std::mutex pointer_lock_;
};

// The file object behind h, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<file_object> lookup_file(HANDLE h);

}  // namespace qm::process
