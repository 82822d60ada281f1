/*
 * Keeps one apartment's proxies for one object and creates them on demand. QueryInterface checks
 * the calling thread, then interface_for looks through the cached contexts, finds a registered
 * proxy, has the stub ask the object at home if the interface is new, and caches the result. The
 * exported functions at the end lead from a proxy's context back to its manager, so references
 * taken through different proxies share one count. mu_ guards target_ and interfaces_, but is not
 * held while the object is asked.
 */
#include "com/proxy_manager.h"

#include "base/api_entry.h"
#include "com/channel.h"
#include "com/proxy_registry.h"
#include "com/remote_query.h"
#include "com/stub.h"
#include "com/thread_state.h"

namespace qm::com {

// The pointer from ensure is borrowed and dropped here: what matters is the entry it leaves in the
// stub's table. A failure of run_in itself takes precedence over the object's answer.
HRESULT query_at_home(stub *home_object, REFIID iid) {
  HRESULT result = E_NOINTERFACE;
  auto ask = [&] {
    void *borrowed = nullptr;
    result = home_object->ensure(iid, &borrowed);
  };
  const HRESULT channel = run_in(*home_object->home(), ask);
  return FAILED(channel) ? channel : result;
}

proxy_manager::proxy_manager(apartment_ptr client, stub *target)
    : client_(std::move(client)), key_(target), target_(target) {}

proxy_manager::~proxy_manager() {
  for (qm_proxy_context *context : interfaces_) {
    // The proxy goes before its context, because create was given that context.
    context->ops->destroy(context->proxy);
    delete context;
  }
  if (target_) target_->release();
}

HRESULT STDMETHODCALLTYPE proxy_manager::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_qm_proxy_manager)) {
    AddRef();
    *ppv = static_cast<IUnknown *>(this);
    return S_OK;
  }
  const HRESULT hr = check_caller();
  if (FAILED(hr)) return hr;
  return interface_for(riid, ppv);
}

ULONG STDMETHODCALLTYPE proxy_manager::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG STDMETHODCALLTYPE proxy_manager::Release() {
  const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // key_ still identifies the stub after disconnect has cleared target_.
    client_->forget_import(key_, this);
    delete this;
  }
  return left;
}

bool proxy_manager::try_add_ref() {
  ULONG count = refs_.load(std::memory_order_relaxed);
  // A count of 0 is not raised again, so a manager whose last Release is under way cannot be
  // revived. A failed exchange reloads count.
  while (count != 0)
    if (refs_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  return false;
}

stub *proxy_manager::acquire_target() {
  std::lock_guard<qm::brief_mutex> lock(mu_);
  // Counted under the lock, or disconnect could drop the manager's reference between the read and
  // add_ref.
  if (target_) target_->add_ref();
  return target_;
}

HRESULT proxy_manager::interface_for(REFIID iid, void **out) {
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown)) {
    AddRef();
    *out = static_cast<IUnknown *>(this);
    return S_OK;
  }
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    for (qm_proxy_context *context : interfaces_) {
      if (IsEqualIID(context->iid, iid)) {
        AddRef();
        *out = context->proxy;
        return S_OK;
      }
    }
  }
  stub *target = acquire_target();
  if (!target) return RPC_E_DISCONNECTED;
  struct target_ref {
    stub *s;
    ~target_ref() { s->release(); }
  } held{target};

  // Looked up first, so an interface without a proxy is refused without a call to the home
  // apartment.
  const qm_proxy_ops *ops = find_proxy(iid);
  if (!ops) return E_NOINTERFACE;
  if (!target->has(iid)) {
    const HRESULT hr = query_at_home(target, iid);
    if (FAILED(hr)) return hr;
  }
  auto *context = new qm_proxy_context{this, iid, nullptr, ops};
  context->proxy = ops->create(context);
  if (!context->proxy) {
    delete context;
    return E_OUTOFMEMORY;
  }
  // The lock was not held during the home call and create, so the list is searched again to keep
  // one proxy per iid.
  std::lock_guard<qm::brief_mutex> lock(mu_);
  for (qm_proxy_context *existing : interfaces_) {
    if (IsEqualIID(existing->iid, iid)) {  // another thread of the MTA made it first
      ops->destroy(context->proxy);
      delete context;
      AddRef();
      *out = existing->proxy;
      return S_OK;
    }
  }
  interfaces_.push_back(context);
  AddRef();
  *out = context->proxy;
  return S_OK;
}

void proxy_manager::disconnect() {
  stub *target;
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    target = target_;
    target_ = nullptr;
  }
  // Released outside mu_, since this can lead into the home apartment's table.
  if (target) target->release();
}

HRESULT proxy_manager::check_caller() const {
  const apartment *current = current_apartment();
  // During a direct call into the MTA an STA thread counts as the MTA here, so its own STA's
  // managers refuse it.
  if (current == client_.get()) return S_OK;
  if (!current && !client_->is_sta()) return S_OK;  // the implicit MTA
  return RPC_E_WRONG_THREAD;
}

}  // namespace qm::com

using namespace qm::com;

QM_API HRESULT qm_proxy_query_interface(qm_proxy_context *context, REFIID riid, void **ppv) {
  qm::api_entry();
  return context->manager->QueryInterface(riid, ppv);
}

QM_API ULONG qm_proxy_add_ref(qm_proxy_context *context) { return context->manager->AddRef(); }

QM_API ULONG qm_proxy_release(qm_proxy_context *context) { return context->manager->Release(); }
