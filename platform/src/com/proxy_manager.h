// The client side of an object in one apartment: the IUnknown that all
// of the object's interface proxies there share (COM identity), holding
// one reference to the object's stub.
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <qm/com_proxy.h>

#include "base/brief_mutex.h"
#include "com/apartment.h"

namespace qm::com {
class proxy_manager;
}

struct qm_proxy_context {
  qm::com::proxy_manager *manager;
  IID iid;
  IUnknown *proxy;
  const qm_proxy_ops *ops;
};

namespace qm::com {

// Answered only by proxy managers: how the runtime recognises a proxy.
inline constexpr IID IID_qm_proxy_manager = {0x5a3c1e07, 0x9b2d, 0x4f61, {0x8e, 0x44, 0x17, 0xc0, 0x6d, 0x2b, 0x93, 0xa1}};

class proxy_manager final : public IUnknown {
 public:
  // Takes over one reference to target.
  proxy_manager(apartment_ptr client, stub *target);
  proxy_manager(const proxy_manager &) = delete;
  proxy_manager &operator=(const proxy_manager &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  bool try_add_ref();  // fails once the count has reached 0

  const apartment_ptr &client() const { return client_; }
  // The object's stub, referenced; null once disconnected.
  stub *acquire_target();
  // The interface proxy for iid (a new reference), asking the object at
  // home when this apartment has not used that interface yet.
  HRESULT interface_for(REFIID iid, void **out);
  // The client apartment ended: drop the object; later calls fail.
  void disconnect();
  // RPC_E_WRONG_THREAD when the calling thread is outside the client
  // apartment (an uninitialised thread counts as in the MTA).
  HRESULT check_caller() const;

 private:
  ~proxy_manager();

  std::atomic<ULONG> refs_{1};
  const apartment_ptr client_;
  stub *const key_;
  mutable qm::brief_mutex mu_;
  stub *target_;
  std::vector<qm_proxy_context *> interfaces_;
};

}  // namespace qm::com
