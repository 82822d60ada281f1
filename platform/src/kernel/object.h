// Kernel objects and the process's handle table. Every HANDLE the layer
// gives out (events, threads, files, ...) names one kernel object; closing
// the last handle drops the table's reference, and an object outlives its
// handles for as long as the layer itself holds it (a wait in progress, a
// running thread).
#pragma once
#include <windows.h>

#include <memory>

namespace qm::kernel {

class object {
 public:
  virtual ~object() = default;
  object() = default;
  object(const object &) = delete;
  object &operator=(const object &) = delete;
};

// Adds a handle for obj; null (with ERROR_NOT_ENOUGH_MEMORY) if none is left.
HANDLE insert_handle(std::shared_ptr<object> obj);
// The object behind h, or null for an invalid or closed handle (pseudo
// handles are resolved by their owners, not here).
std::shared_ptr<object> lookup_handle(HANDLE h);
// Removes h; false if h is not an open handle.
bool close_handle(HANDLE h);

template <class T> std::shared_ptr<T> lookup_handle_as(HANDLE h) {
  return std::dynamic_pointer_cast<T>(lookup_handle(h));
}

}  // namespace qm::kernel
