// CoGetClassObject and CoCreateInstance(Ex): registered class objects
// first, then in-process servers of the registry, each created in the
// apartment its threading model asks for.
#include <windows.h>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "com/channel.h"
#include "com/class_table.h"
#include "com/git.h"
#include "com/host_sta.h"
#include "com/inproc_server.h"
#include "com/packet.h"
#include "com/ref.h"
#include "com/thread_state.h"

namespace qm::com {

namespace {

// Where an object of a class with this model is created, for a request
// made in current.
apartment_ptr creation_apartment(threading_model model, const apartment_ptr &current) {
  // Only two moves away from the caller are possible here: a free-threaded class asked for by an
  // STA goes to the MTA, and an apartment-threaded class asked for by the MTA goes to host_sta().
  // An STA asking for an apartment-threaded class keeps the object on its own thread.
  switch (model) {
    case threading_model::both:
    case threading_model::neutral:
      return current;
    case threading_model::free:
      return current->is_sta() ? held_mta() : current;
    case threading_model::unspecified:
      // Such classes live in the process's first STA.
      if (apartment_ptr main = main_sta()) return main;
      // With no main STA, the class is placed as an apartment-threaded one.
      [[fallthrough]];
    case threading_model::apartment:
      return current->is_sta() ? current : host_sta();
  }
  return current;
}

HRESULT class_object_from_server(REFCLSID clsid, REFIID riid, const apartment_ptr &current, void **ppv) {
  inproc_server server;
  HRESULT hr = read_inproc_server(clsid, &server);
  if (FAILED(hr)) return hr;
  const apartment_ptr target = creation_apartment(server.model, current);
  if (!target) return E_OUTOFMEMORY;
  // The caller already sits where the object belongs, so it gets the direct pointer and no packet
  // is made.
  if (target == current) return server_class_object(server.module, clsid, riid, ppv);

  // Made in its own apartment, reached from here through a proxy.
  HRESULT made = E_UNEXPECTED;
  // The lambda fills made and packet by reference. That is sound because run_in returns only after
  // the lambda has run or can no longer run.
  IUnknown *packet = nullptr;
  auto there = [&] {
    ref<IUnknown> object;
    made = server_class_object(server.module, clsid, riid, object.put_void());
    // Packing has to happen inside the target apartment, where the pointer just obtained is valid;
    // only the packet crosses back.
    if (SUCCEEDED(made)) made = pack_interface(object.get(), riid, target.get(), &packet);
  };
  hr = run_in(*target, there);
  // hr tells whether the lambda ran at all, made tells how it went. The packet may be used only
  // when both succeeded.
  if (FAILED(hr)) return hr;
  if (FAILED(made)) return made;
  hr = unpack_interface(packet, riid, current.get(), ppv);
  // The packet's reference is dropped whether or not unpacking worked.
  packet->Release();
  return hr;
}

}  // namespace

}  // namespace qm::com

using namespace qm::com;

WINOLEAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID *ppv) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)pvReserved;
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // The shared pointer keeps the apartment object alive for the length of the request.
    const apartment_ptr current = current_apartment_ptr();
    if (!current) return CO_E_NOTINITIALIZED;
    if (IsEqualCLSID(rclsid, CLSID_StdGlobalInterfaceTable))
      return global_interface_table_factory()->QueryInterface(riid, ppv);
    // A registered class object wins over a registry server of the same CLSID. The packet comes
    // back with a reference, which is released on success and failure alike.
    if (IUnknown *packet = find_registered_class(rclsid, dwClsContext, current.get())) {
      const HRESULT hr = unpack_interface(packet, riid, current.get(), ppv);
      packet->Release();
      return hr;
    }
    // What remains is in-process servers, so a request for CLSCTX_LOCAL_SERVER alone ends here
    // when nothing was registered.
    if ((dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
    return class_object_from_server(rclsid, riid, current, ppv);
  });
}

WINOLEAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!current_apartment()) return CO_E_NOTINITIALIZED;
    if (IsEqualCLSID(rclsid, CLSID_StdGlobalInterfaceTable)) {
      if (pUnkOuter) return CLASS_E_NOAGGREGATION;
      return global_interface_table()->QueryInterface(riid, ppv);
    }
    ref<IClassFactory> factory;
    // The factory may be a proxy when the class belongs to another apartment; CreateInstance then
    // goes through it like any other call.
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, factory.put_void());
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    // Callers see null on failure even if the factory left something in the result.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
  });
}

WINOLEAPI CoCreateInstanceEx(REFCLSID Clsid, IUnknown *punkOuter, DWORD dwClsCtx, COSERVERINFO *pServerInfo,
                             DWORD dwCount, MULTI_QI *pResults) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)pServerInfo;
    if (dwCount == 0 || !pResults) return E_INVALIDARG;
    for (DWORD i = 0; i < dwCount; ++i) {
      // A null pIID stops the request before anything is created; the entries ahead of it have
      // already been reset.
      if (!pResults[i].pIID) return E_INVALIDARG;
      pResults[i].pItf = nullptr;
      pResults[i].hr = E_NOINTERFACE;
    }
    ref<IUnknown> object;
    // One object is created through IUnknown and then queried for each entry, so all the results
    // belong to the same instance.
    HRESULT hr = CoCreateInstance(Clsid, punkOuter, dwClsCtx, IID_IUnknown, object.put_void());
    if (FAILED(hr)) {
      for (DWORD i = 0; i < dwCount; ++i) pResults[i].hr = hr;
      return hr;
    }
    DWORD found = 0;
    for (DWORD i = 0; i < dwCount; ++i) {
      pResults[i].hr = object->QueryInterface(*pResults[i].pIID, reinterpret_cast<void **>(&pResults[i].pItf));
      if (SUCCEEDED(pResults[i].hr)) ++found;
    }
    // With three interfaces asked for, three found give S_OK, two give CO_S_NOTALLINTERFACES and
    // none gives E_NOINTERFACE. The middle one is a success code, so callers must look at each
    // entry's hr.
    if (found == dwCount) return S_OK;
    return found ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
  });
}
