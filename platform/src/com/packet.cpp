/*
 * Wraps one interface pointer so that it can be handed between apartments, and turns it back into
 * a usable pointer. pack_interface takes one of three routes: a proxy yields the stub it already
 * points to, a free-threaded object its own pointer, and another object a stub exported from the
 * source apartment. unpack_interface then answers the stored pointer, the object itself or a
 * proxy, depending on the packet and the receiving apartment. A packet keeps its reference until
 * its last Release, so unpacking adds references of its own.
 */
#include "com/packet.h"

#include <atomic>

#include "com/proxy_manager.h"
#include "com/ref.h"
#include "com/remote_query.h"
#include "com/stub.h"

namespace qm::com {

namespace {

constexpr IID IID_qm_packet = {0x7f0e4c55, 0x31b8, 0x4d2a, {0xa9, 0x6c, 0x52, 0x0b, 0xd8, 0x14, 0x6e, 0x3f}};

// Holds either a stub or an agile pointer, and the other one stays null. The destructor and
// unpack_interface tell the two kinds apart by that.
class packet final : public IUnknown {
 public:
  // Each takes over the reference it is given.
  packet(stub *home_object, REFIID iid) : stub_(home_object), iid_(iid) {}
  packet(IUnknown *agile, REFIID iid) : agile_(agile), iid_(iid) {}
  packet(const packet &) = delete;
  packet &operator=(const packet &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_qm_packet)) {
      AddRef();
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Acquire-release order makes what other threads did before their Release visible to the
    // thread that runs the destructor.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  stub *home_object() const { return stub_; }
  IUnknown *agile() const { return agile_; }
  const IID &iid() const { return iid_; }

 private:
  ~packet() {
    if (stub_) stub_->release();
    if (agile_) agile_->Release();
  }

  alignas(64) std::atomic<ULONG> refs_{1};  // a line of its own: packets made together sit together
  stub *stub_ = nullptr;
  IUnknown *agile_ = nullptr;
  const IID iid_;
};

}  // namespace

bool is_agile(IUnknown *p) {
  ref<IUnknown> agile;
  return SUCCEEDED(p->QueryInterface(__uuidof(IAgileObject), agile.put_void())) && agile;
}

HRESULT pack_interface(IUnknown *p, REFIID iid, apartment *source, IUnknown **out) {
  *out = nullptr;
  if (!p) return S_OK;

  // A proxy: the object's home is known already.
  ref<IUnknown> manager;
  // Tested before agility and export: a proxy exported from here would be reached through this
  // apartment instead of straight at its home.
  if (SUCCEEDED(p->QueryInterface(IID_qm_proxy_manager, manager.put_void())) && manager) {
    stub *home_object = static_cast<proxy_manager *>(manager.get())->acquire_target();
    if (!home_object) return CO_E_OBJNOTCONNECTED;
    // The home is asked only for an interface the stub does not have yet. acquire_target gave a
    // reference, which the packet takes over or the error path releases.
    if (!home_object->has(iid)) {
      const HRESULT hr = query_at_home(home_object, iid);
      if (FAILED(hr)) {
        home_object->release();
        return hr;
      }
    }
    *out = new packet(home_object, iid);
    return S_OK;
  }

  // Free-threaded objects travel as themselves.
  if (is_agile(p)) {
    ref<IUnknown> itf;
    const HRESULT hr = p->QueryInterface(iid, itf.put_void());
    if (FAILED(hr)) return hr;
    if (!itf) return E_NOINTERFACE;
    *out = new packet(itf.detach(), iid);
    return S_OK;
  }

  // An object of the source apartment, reached from elsewhere from now on.
  if (!source) return CO_E_NOTINITIALIZED;
  ref<IUnknown> identity;
  HRESULT hr = p->QueryInterface(IID_IUnknown, identity.put_void());
  if (FAILED(hr)) return hr;
  if (!identity) return E_NOINTERFACE;
  stub *home_object = nullptr;
  hr = source->export_object(identity.detach(), &home_object);
  if (FAILED(hr)) return hr;
  void *borrowed = nullptr;
  // Checks now that the object supports iid, so an unsupported one fails at packing rather than at
  // unpacking. The borrowed pointer is not released.
  hr = home_object->ensure(iid, &borrowed);
  if (FAILED(hr)) {
    home_object->release();
    return hr;
  }
  *out = new packet(home_object, iid);
  return S_OK;
}

HRESULT pack_free_threaded(IUnknown *p, REFIID iid, IUnknown **out) {
  *out = nullptr;
  if (!p) return S_OK;
  ref<IUnknown> itf;
  const HRESULT hr = p->QueryInterface(iid, itf.put_void());
  if (FAILED(hr)) return hr;
  if (!itf) return E_NOINTERFACE;
  *out = new packet(itf.detach(), iid);
  return S_OK;
}

HRESULT unpack_interface(IUnknown *packed, REFIID iid, apartment *dest, void **out) {
  *out = nullptr;
  if (!packed) return S_OK;
  ref<IUnknown> checked;
  if (FAILED(packed->QueryInterface(IID_qm_packet, checked.put_void())) || !checked) return E_INVALIDARG;
  const auto *pk = static_cast<packet *>(checked.get());

  if (IUnknown *agile = pk->agile()) {
    // The stored pointer serves only the IID it was packed for; another one needs a query.
    if (IsEqualIID(iid, pk->iid())) {
      agile->AddRef();
      *out = agile;
      return S_OK;
    }
    return agile->QueryInterface(iid, out);
  }

  if (!dest) return CO_E_NOTINITIALIZED;
  stub *home_object = pk->home_object();
  if (home_object->home().get() == dest) {
    // Back at home: the object itself.
    void *borrowed = nullptr;
    // iid may differ from the one packed, so the stub has to have it before acquire can answer
    // with a reference for the caller. Null from acquire is reported as disconnected.
    const HRESULT hr = home_object->ensure(iid, &borrowed);
    if (FAILED(hr)) return hr;
    IUnknown *itf = home_object->acquire(iid);
    if (!itf) return CO_E_OBJNOTCONNECTED;
    *out = itf;
    return S_OK;
  }
  if (!home_object->connected()) return CO_E_OBJNOTCONNECTED;
  proxy_manager *manager = nullptr;
  HRESULT hr = dest->import_object(home_object, &manager);
  if (FAILED(hr)) return hr;
  hr = manager->interface_for(iid, out);
  // This reference was needed for interface_for only, so it goes whether that succeeded or not.
  manager->Release();
  return hr;
}

}  // namespace qm::com
