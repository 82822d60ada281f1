/*
 * Holds the process-wide list that maps interface IDs to proxy operations, guarded by one mutex.
 * Registering returns the list node's address as the handle that unregistering later compares.
 */
#include "com/proxy_registry.h"

#include <list>
#include <mutex>

#include "base/api_entry.h"

namespace qm::com {

namespace {

struct registration {
  IID iid;
  const qm_proxy_ops *ops;
};

struct registry {
  std::mutex mu;
  std::list<registration> entries;  // newest last; nodes stay put
};

registry &proxies() {
  static registry *r = new registry;  // modules unregister during exit
  return *r;
}

}  // namespace

const qm_proxy_ops *find_proxy(REFIID iid) {
  registry &r = proxies();
  std::lock_guard<std::mutex> lock(r.mu);
  // Searched from the newest: after A and then B register the same iid, B is found, and A again
  // once B is unregistered.
  for (auto it = r.entries.rbegin(); it != r.entries.rend(); ++it)
    if (IsEqualIID(it->iid, iid)) return it->ops;
  return nullptr;
}

}  // namespace qm::com

using namespace qm::com;

QM_API void *qm_proxy_register(const IID *iid, const qm_proxy_ops *ops) {
  qm::api_entry();
  // proxy_manager calls create and destroy without checking them, so both are required here.
  if (!iid || !ops || !ops->create || !ops->destroy) return nullptr;
  registry &r = proxies();
  std::lock_guard<std::mutex> lock(r.mu);
  r.entries.push_back({*iid, ops});
  return &r.entries.back();
}

QM_API void qm_proxy_unregister(void *registration_handle) {
  qm::api_entry();
  if (!registration_handle) return;
  registry &r = proxies();
  std::lock_guard<std::mutex> lock(r.mu);
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
    if (&*it == registration_handle) {
      r.entries.erase(it);
      return;
    }
  }
}
