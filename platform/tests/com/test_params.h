// An interface with one method per kind of parameter the proxies carry,
// its object, and a counter of the test objects alive (for leak checks).
#pragma once
#include <windows.h>

#include <atomic>

struct ITestParams : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Nothing() = 0;
  virtual HRESULT STDMETHODCALLTYPE Where(DWORD *thread) = 0;
  virtual HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR *copy) = 0;
  virtual HRESULT STDMETHODCALLTYPE Keep(IUnknown *item) = 0;
  virtual HRESULT STDMETHODCALLTYPE Kept(IUnknown **item) = 0;
  virtual HRESULT STDMETHODCALLTYPE Swap(IUnknown **item) = 0;  // in-out
  virtual HRESULT STDMETHODCALLTYPE Find(REFIID riid, void **ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE Store(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(VARIANT *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Append(VARIANT *value) = 0;  // in-out
  virtual HRESULT STDMETHODCALLTYPE Count(SAFEARRAY *items, LONG *calls) = 0;
  virtual HRESULT STDMETHODCALLTYPE List(SAFEARRAY **items) = 0;
  virtual HRESULT STDMETHODCALLTYPE Fail(LPOLESTR description) = 0;
  virtual HRESULT STDMETHODCALLTYPE Aggregate(IUnknown *outer) = 0;
};
__CRT_UUID_DECL(ITestParams, 0xd2a4c1e0, 0x5b7f, 0x4e8a, 0x9c, 0x13, 0x0f, 0x6e, 0x2b, 0x8d, 0x4a, 0x71)

// An interface the test objects have but that no proxy exists for.
struct ITestUnproxied : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Anything() = 0;
};
__CRT_UUID_DECL(ITestUnproxied, 0xd2a4c1e0, 0x5b7f, 0x4e8a, 0x9c, 0x13, 0x0f, 0x6e, 0x2b, 0x8d, 0x4a, 0x72)

namespace comtest {

// Test objects (ITestParams and the dispatch objects below) alive now.
extern std::atomic<long> live_objects;

// A new object implementing ITestParams (one reference).
ITestParams *new_params_object();

// A new IDispatch object counting its Invoke calls (one reference).
IDispatch *new_counting_dispatch(std::atomic<int> *calls);

}  // namespace comtest
