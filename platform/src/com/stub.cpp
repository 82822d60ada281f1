/*
 * Holds an object's interface pointers on behalf of other apartments. ensure adds an interface on
 * first use, acquire lends a counted pointer for a call, and disconnect empties the table. mu_
 * guards the table and connected_, and is released around calls to QueryInterface and Release on
 * that table's pointers.
 */
#include "com/stub.h"

#include "com/ref.h"

namespace qm::com {

stub::stub(apartment_ptr home, IUnknown *identity) : home_(std::move(home)), key_(identity) {
  // The identity must stay the first entry: ensure queries through front(), and disconnect
  // releases in reverse.
  interfaces_.emplace_back(IID_IUnknown, identity);
}

void stub::release() {
  // The stub may be gone as soon as the count drops: keep what the table
  // needs first.
  apartment_ptr home = home_;
  IUnknown *key = key_;
  const long before = refs_.fetch_sub(1, std::memory_order_acq_rel);
  if (before == 1) {
    delete this;
  } else if (before == 2) {
    // Perhaps only the home table still holds it.
    home->unexport_if_unused(key, this);
  }
}

bool stub::connected() const {
  std::lock_guard<qm::brief_mutex> lock(mu_);
  return connected_;
}

bool stub::has(REFIID iid) const {
  std::lock_guard<qm::brief_mutex> lock(mu_);
  for (const auto &entry : interfaces_)
    if (IsEqualIID(entry.first, iid)) return true;
  return false;
}

HRESULT stub::ensure(REFIID iid, void **borrowed) {
  *borrowed = nullptr;
  ref<IUnknown> identity;
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    if (!connected_) return CO_E_OBJNOTCONNECTED;
    for (const auto &entry : interfaces_) {
      if (IsEqualIID(entry.first, iid)) {
        *borrowed = entry.second;
        return S_OK;
      }
    }
    // The extra reference keeps the object alive if disconnect runs during the unlocked
    // QueryInterface below.
    identity = ref<IUnknown>::share(interfaces_.front().second);
  }
  ref<IUnknown> found;
  HRESULT hr = identity->QueryInterface(iid, found.put_void());
  if (FAILED(hr)) return hr;
  if (!found) return E_NOINTERFACE;
  // The table may have changed meanwhile, so both checks are repeated. On an early return the
  // lock, declared after found, is released before found drops its surplus reference.
  std::lock_guard<qm::brief_mutex> lock(mu_);
  if (!connected_) return CO_E_OBJNOTCONNECTED;
  for (const auto &entry : interfaces_) {
    if (IsEqualIID(entry.first, iid)) {  // another MTA thread was first
      *borrowed = entry.second;
      return S_OK;
    }
  }
  *borrowed = found.get();
  interfaces_.emplace_back(iid, found.detach());
  return S_OK;
}

IUnknown *stub::acquire(REFIID iid) {
  std::lock_guard<qm::brief_mutex> lock(mu_);
  if (!connected_) return nullptr;
  for (const auto &entry : interfaces_) {
    if (IsEqualIID(entry.first, iid)) {
      // Counted under the lock, so disconnect cannot release the pointer first.
      entry.second->AddRef();
      return entry.second;
    }
  }
  return nullptr;
}

void stub::disconnect() {
  std::vector<std::pair<IID, IUnknown *>> held;
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    // Cleared together with the swap, so a query still running in ensure cannot add an entry that
    // nobody would release.
    connected_ = false;
    held.swap(interfaces_);
  }
  // Interfaces first, the identity last: the object goes with the last.
  for (auto it = held.rbegin(); it != held.rend(); ++it) it->second->Release();
}

void finish_unexported(stub *s) {
  // Must come first: the release may delete the stub, and its destructor releases no interfaces.
  s->disconnect();
  s->release();
}

}  // namespace qm::com
