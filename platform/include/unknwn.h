/* IUnknown, IClassFactory and the interface-declaration macros of COM. */
#pragma once
#include "windef.h"
#include "winerror.h"
#include "guiddef.h"

#ifndef __cplusplus
#  error "the COM headers of this layer are C++ only"
#endif

/* Spells the COM declaration vocabulary in plain C++: calling-convention and UUID decorations
   expand to nothing, so an interface is an ordinary struct of pure virtual functions. A
   __CRT_UUID_DECL placed after an interface specialises the __qm_uuid_of trait for it, __uuidof
   reads the trait back, and the typed QueryInterface uses that to pass a matching IID. */
#define interface struct
#define STDMETHODCALLTYPE
#define STDMETHODVCALLTYPE
#define STDAPICALLTYPE
#define STDAPIVCALLTYPE
#define STDAPI extern "C" QM_API HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" QM_API type STDAPICALLTYPE
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define PURE = 0
#define THIS_
#define THIS void
#define DECLSPEC_UUID(x)
#define DECLSPEC_NOVTABLE
/* The UUID argument is dropped, so an interface declared this way has no __uuidof until a
   __CRT_UUID_DECL supplies one. */
#define MIDL_INTERFACE(x) struct
#define EXTERN_C extern "C"
#define WINOLEAPI STDAPI
#define WINOLEAPI_(type) STDAPI_(type)
#define WINOLEAUTAPI STDAPI
#define WINOLEAUTAPI_(type) STDAPI_(type)

typedef LONG SCODE;
typedef SCODE *PSCODE;

/* Compile-time interface identifiers: __uuidof(I) names I's IID, declared
 * once per interface with __CRT_UUID_DECL, as MinGW-w64 spells it. */
template <typename T> struct __qm_uuid_of;
/* Strips the reference first, then one pointer level, then const, so IUnknown, IUnknown * and
   const IUnknown *& all name the same identifier. */
#define __uuidof(iface) (__qm_uuid_of<typename std::remove_cv<typename std::remove_pointer<typename std::remove_reference<iface>::type>::type>::type>::value)
#define __CRT_UUID_DECL(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)           \
  template <> struct __qm_uuid_of<type> {                                           \
    static constexpr GUID value = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};    \
  };
#include <type_traits>
#define IID_PPV_ARGS(pp) __uuidof(**(pp)), reinterpret_cast<void **>(pp)

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

/* Slot order is the binary contract: new virtual functions, a virtual destructor included, would
   shift the slots of derived interfaces. */
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

  /* Q comes from the argument, so IID and pointer type cannot disagree. A class that overrides
     QueryInterface hides this overload unless it is called through the interface. */
  template <class Q> HRESULT STDMETHODCALLTYPE QueryInterface(Q **pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
  }
};
typedef IUnknown *LPUNKNOWN;
__CRT_UUID_DECL(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
typedef IClassFactory *LPCLASSFACTORY;
__CRT_UUID_DECL(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
