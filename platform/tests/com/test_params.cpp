/*
 * Supplies the objects that the proxy tests call across apartments, together with the proxy
 * declaration for their interface. One object keeps an interface pointer and a VARIANT between
 * calls, so what one method takes in another can hand back, and each method follows COM's
 * ownership rules for its kind of parameter. The other only counts Invoke calls, which lets a test
 * see that a call reached it. Both add to a shared count of live objects, which the tests expect
 * to be zero once everything is released. The factory functions return objects with one reference,
 * owned by the caller.
 */
#include "test_params.h"

#include <string>

#include <qm/com_proxy.h>

// The rows follow the interface's declaration order. Parameter types alone cannot tell some cases
// apart: Swap and Kept both take IUnknown **, Append and Load both take VARIANT *. The inout<0>
// mark tells the proxy that the first parameter also carries a value in, and outer<0> sets
// Aggregate's argument apart from the plain interface that Keep takes.
QM_PROXY_BEGIN(ITestParams)
  QM_PROXY_METHOD(Nothing)
  QM_PROXY_METHOD(Where)
  QM_PROXY_METHOD(Echo)
  QM_PROXY_METHOD(Keep)
  QM_PROXY_METHOD(Kept)
  QM_PROXY_METHOD(Swap, qm::com::inout<0>)
  QM_PROXY_METHOD(Find)
  QM_PROXY_METHOD(Store)
  QM_PROXY_METHOD(Load)
  QM_PROXY_METHOD(Append, qm::com::inout<0>)
  QM_PROXY_METHOD(Count)
  QM_PROXY_METHOD(List)
  QM_PROXY_METHOD(Fail)
  QM_PROXY_METHOD(Aggregate, qm::com::outer<0>)
QM_PROXY_END

namespace comtest {

// Atomic because objects are created and destroyed on the home thread as well as on the test's.
std::atomic<long> live_objects{0};

namespace {

// Counts an object for exactly as long as it exists. The protected destructor keeps anyone from
// deleting through this base.
class counted {
 protected:
  counted() { ++live_objects; }
  ~counted() { --live_objects; }
};

class params_object final : public ITestParams, public ITestUnproxied, private counted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Two bases each bring an IUnknown. Answering with the ITestParams one every time gives the
    // object a single identity, as COM requires.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(ITestParams))) {
      *ppv = static_cast<ITestParams *>(this);
    } else if (IsEqualIID(riid, __uuidof(ITestUnproxied))) {
      *ppv = static_cast<ITestUnproxied *>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }  // single-threaded: one STA
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first, because the member is gone after the delete.
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Nothing() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Where(DWORD *thread) override {
    *thread = GetCurrentThreadId();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR *copy) override {
    *copy = SysAllocStringLen(text, SysStringLen(text));
    // A null result is an error only when there was a string to copy.
    return *copy || !text ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Keep(IUnknown *item) override {
    // Adds the new reference before releasing the old one, so keeping the same item twice cannot
    // destroy it in between.
    if (item) item->AddRef();
    if (kept_) kept_->Release();
    kept_ = item;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Kept(IUnknown **item) override {
    *item = kept_;
    if (kept_) kept_->AddRef();
    // S_FALSE is still a success code: with nothing kept the caller gets null and no error.
    return kept_ ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Swap(IUnknown **item) override {
    // The two references change hands, so neither an AddRef nor a Release is needed.
    IUnknown *given = *item;
    *item = kept_;
    kept_ = given;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Find(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    return kept_ ? kept_->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  // VariantCopy clears the old value before copying, and adds a reference when the new one holds
  // an interface.
  HRESULT STDMETHODCALLTYPE Store(VARIANT value) override { return VariantCopy(&stored_, &value); }
  HRESULT STDMETHODCALLTYPE Load(VARIANT *value) override {
    // An out parameter arrives uninitialised, but VariantCopy clears its target first and so needs
    // a valid one.
    VariantInit(value);
    return VariantCopy(value, &stored_);
  }
  HRESULT STDMETHODCALLTYPE Append(VARIANT *value) override {
    if (value->vt == VT_BSTR) {
      // The text has to be copied out before the BSTR is freed.
      std::u16string text(reinterpret_cast<const char16_t *>(value->bstrVal), SysStringLen(value->bstrVal));
      text += u"!";
      SysFreeString(value->bstrVal);
      value->bstrVal = SysAllocString(reinterpret_cast<const OLECHAR *>(text.c_str()));
      return S_OK;
    }
    // Anything else is exchanged for the kept item.
    VariantClear(value);
    // With nothing kept, the value stays VT_EMPTY, as VariantClear left it.
    if (kept_) {
      value->vt = VT_UNKNOWN;
      value->punkVal = kept_;
      kept_->AddRef();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Count(SAFEARRAY *items, LONG *calls) override {
    *calls = 0;
    IDispatch **data = nullptr;
    HRESULT hr = SafeArrayAccessData(items, reinterpret_cast<void **>(&data));
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < items->rgsabound[0].cElements; ++i) {
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      // Null elements are skipped, and only successful calls count.
      if (data[i] && SUCCEEDED(data[i]->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr)))
        ++*calls;
    }
    SafeArrayUnaccessData(items);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE List(SAFEARRAY **items) override {
    *items = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    if (!*items) return E_OUTOFMEMORY;
    // Each element gets a reference of its own to the same item.
    for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(*items, &i, kept_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Fail(LPOLESTR description) override {
    ICreateErrorInfo *create = nullptr;
    CreateErrorInfo(&create);
    create->SetDescription(description);
    IErrorInfo *info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info));
    SetErrorInfo(0, info);
    // SetErrorInfo holds its own reference, so both local ones are released.
    info->Release();
    create->Release();
    return E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Aggregate(IUnknown *) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Anything() override { return S_OK; }

 private:
  // Private, so that only Release can destroy the object.
  ~params_object() {
    if (kept_) kept_->Release();
    VariantClear(&stored_);
  }
  ULONG refs_ = 1;
  IUnknown *kept_ = nullptr;
  // All zero means VT_EMPTY, a valid target for the first VariantCopy.
  VARIANT stored_{};
};

// Unlike the object above, it counts references atomically, so it may be held from more than one
// thread.
class counting_dispatch final : public IDispatch, private counted {
 public:
  explicit counting_dispatch(std::atomic<int> *calls) : calls_(calls) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    // The counter may be null. It is not owned and must outlive the last call.
    if (calls_) ++*calls_;
    return S_OK;
  }

 private:
  ~counting_dispatch() = default;
  std::atomic<ULONG> refs_{1};
  std::atomic<int> *calls_;
};

}  // namespace

ITestParams *new_params_object() { return new params_object; }
IDispatch *new_counting_dispatch(std::atomic<int> *calls) { return new counting_dispatch(calls); }

}  // namespace comtest
