// RegNotifyChangeKeyValue: one signal per call, at the first change of what
// the filter watches, whether this process or another one made it.
#include <windows.h>

#include <atomic>
#include <memory>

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

  arming a{.owner = k.object.get(), .path = k.path, .filter = dwNotifyFilter, .subtree = bWatchSubtree != FALSE,
           .event = nullptr, .waiter = nullptr, .fingerprint = 0, .may_be_missing = false, .once = nullptr};
  std::shared_ptr<notify_waiter> waiter;
  if (fAsynchronous) a.event = hEvent;
  else a.waiter = waiter = std::make_shared<notify_waiter>();
  if (k.merged()) {
    // Watched in both hives, the key may be in one only; the first to fire ends both.
    bool in_user, in_machine;
    if (LSTATUS status = find_in_layers(k, {}, in_user, in_machine); status != ERROR_SUCCESS) return status;
    layer_pair pair = layers(k);
    a.may_be_missing = true;
    auto once = std::make_shared<std::atomic<bool>>(false);
    a.once = once;
    arming machine = a;
    a.path = pair.user.path;
    machine.path = pair.machine.path;
    if (LSTATUS status = pair.user.h->arm(std::move(a)); status != ERROR_SUCCESS) return status;
    if (LSTATUS status = pair.machine.h->arm(std::move(machine)); status != ERROR_SUCCESS) {
      once->store(true);  // the user's arming ends unsignalled
      return status;
    }
  } else if (LSTATUS status = k.h->arm(std::move(a)); status != ERROR_SUCCESS) {
    return status;
  }
  if (fAsynchronous) return ERROR_SUCCESS;
  k = {};  // a close by another thread ends the wait
  std::unique_lock lock(waiter->mutex);
  waiter->done.wait(lock, [&] { return waiter->fired; });
  return ERROR_SUCCESS;
}
