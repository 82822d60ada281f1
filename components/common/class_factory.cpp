// The class object of every component class: an IClassFactory that creates
// its class through the class table's creation function.
#include <new>

#include "module.h"
#include "server.h"

namespace quillmere::components {

namespace {

// A factory starts with one reference, owned by its creator, and its module_lock member keeps
// module_in_use true until the last Release deletes it.
class class_factory final : public IClassFactory {
 public:
  explicit class_factory(const coclass &cls) : class_(cls) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object may already be deleted when it is returned.
    const auto left = static_cast<ULONG>(InterlockedDecrement(&refs_));
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return class_.create(iid, out);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    // This moves the module-wide count, not the factory's own, so a lock outlives the factory and
    // each TRUE needs its own FALSE.
    if (lock)
      lock_module();
    else
      unlock_module();
    return S_OK;
  }

 private:
  // A reference into the class table, so the table must outlive every factory made from it.
  const coclass &class_;
  LONG volatile refs_ = 1;
  module_lock lock_;
};

}  // namespace

HRESULT get_class_object(std::span<const coclass> classes, REFCLSID clsid, REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const coclass &cls : classes) {
    if (*cls.clsid != clsid) continue;
    auto *factory = new (std::nothrow) class_factory(cls);
    if (!factory) return E_OUTOFMEMORY;
    // On success the count goes 1, 2, then 1 after Release, leaving the caller's reference; on an
    // unsupported iid it goes 1 to 0 and the factory is deleted.
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT can_unload_now() { return module_in_use() ? S_FALSE : S_OK; }

}  // namespace quillmere::components
