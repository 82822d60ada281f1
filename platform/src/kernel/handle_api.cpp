// CloseHandle, DuplicateHandle and the pseudo handles of the current process
// ((HANDLE)-1) and thread ((HANDLE)-2).
#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/thread.h"

namespace qm::kernel {

namespace {
// Closes and duplicates handles, and gives the pseudo handles a meaning. Those two values have no
// entry in the handle table, so resolve_handle maps them to objects first and passes other values
// to the table. Duplicating one therefore yields a real handle to the object behind it.
const HANDLE current_process_pseudo = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE current_thread_pseudo = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

// This process as a kernel object: never signalled while anyone can wait.
class process_object final : public waitable {
 public:
  bool signaled_for(const waiter &) const override { return false; }
};

std::shared_ptr<process_object> this_process() {
  // One shared object stands for the process, so each real handle duplicated from the pseudo
  // handle names the same thing.
  static auto *p = new std::shared_ptr<process_object>(std::make_shared<process_object>());
  return *p;
}

bool is_current_process(HANDLE h) {
  return h == current_process_pseudo || std::dynamic_pointer_cast<process_object>(lookup_handle(h)) != nullptr;
}
}  // namespace

std::shared_ptr<object> resolve_handle(HANDLE h) {
  if (h == current_process_pseudo) return this_process();
  // The result depends on the calling thread, whose object is made here if it has none yet.
  if (h == current_thread_pseudo) return current_thread_object();
  return lookup_handle(h);
}

}  // namespace qm::kernel

using namespace qm::kernel;

QM_API BOOL WINAPI CloseHandle(HANDLE hObject) {
  qm::api_entry();
  if (hObject == current_process_pseudo || hObject == current_thread_pseudo) return TRUE;
  if (!close_handle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

QM_API BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                   LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    // Both process arguments must mean this process, as the pseudo handle or as a real handle
    // duplicated from it.
    if (!is_current_process(hSourceProcessHandle) || !is_current_process(hTargetProcessHandle)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    auto obj = resolve_handle(hSourceHandle);
    if (!obj) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (lpTargetHandle) {
      HANDLE copy = insert_handle(obj);
      if (!copy) return FALSE;
      *lpTargetHandle = copy;
    }
    // Comes after the insert, so a full table leaves the source open. For a pseudo handle the
    // close finds nothing and its result is ignored.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) close_handle(hSourceHandle);
    return TRUE;
  });
}
