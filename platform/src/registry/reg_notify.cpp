// RegNotifyChangeKeyValue: one signal per call, at the first change of what
// the filter watches, whether this process or another one made it.
#include <windows.h>

#include "base/api_entry.h"
#include "registry/change_watcher.h"
#include "registry/key_handle.h"

using namespace qm::registry;

QM_API LSTATUS WINAPI RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                                              BOOL fAsynchronous) {
  qm::api_entry();
  open_key k;
  if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
  if (dwNotifyFilter & ~DWORD(REG_LEGAL_CHANGE_FILTER)) return ERROR_INVALID_PARAMETER;
  if (fAsynchronous && !qm::kernel::lookup_handle(hEvent)) return ERROR_INVALID_HANDLE;
  if (!k.allows(KEY_NOTIFY)) return ERROR_ACCESS_DENIED;
  // Without the watcher, changes by this process are still noticed.
  start_change_watcher();

  arming a{k.object.get(), k.path, dwNotifyFilter, bWatchSubtree != FALSE, nullptr, nullptr};
  if (fAsynchronous) {
    a.event = hEvent;
    return k.h->arm(std::move(a));
  }
  auto waiter = std::make_shared<notify_waiter>();
  a.waiter = waiter;
  if (LSTATUS status = k.h->arm(std::move(a)); status != ERROR_SUCCESS) return status;
  k = {};  // a close by another thread ends the wait
  std::unique_lock lock(waiter->mutex);
  waiter->done.wait(lock, [&] { return waiter->fired; });
  return ERROR_SUCCESS;
}
