/*
 * Manages the end of a file object's life and finds the object behind a handle. The destructor
 * body unlinks any delete-on-close path and closes an owned descriptor before the members,
 * including the share lease, are destroyed.
 */
#include "process/file_object.h"

#include <unistd.h>

namespace qm::process {

file_object::file_object(int fd, ownership owns, DWORD access_classes, share_lease lease,
                         std::string delete_on_close_path)
    : fd_(fd),
      owns_(owns),
      access_(access_classes),
      lease_(std::move(lease)),
      delete_on_close_path_(std::move(delete_on_close_path)) {}

file_object::~file_object() {
  if (!delete_on_close_path_.empty()) unlink(delete_on_close_path_.c_str());
  if (owns_ == ownership::owned) close(fd_);
}

std::shared_ptr<file_object> lookup_file(HANDLE h) {
  auto file = qm::kernel::lookup_handle_as<file_object>(h);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

}  // namespace qm::process
