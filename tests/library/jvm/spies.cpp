#include "jvm/spies.h"

#include <atomic>

#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/jvm.h"

using namespace QmSigCOMLib;
using quillmere::jni::com_ptr;

namespace qmvk_test {

void spy_record::reset() {
  std::lock_guard<std::mutex> guard(lock);
  for (VARIANT &v : added) VariantClear(&v);
  for (VARIANT &v : key_material) VariantClear(&v);
  created_on.clear();
  added.clear();
  types_set.clear();
  key_material.clear();
  clears = 0;
  type = 4;
  digest.clear();
  null_digest = false;
  failure = S_OK;
  failure_description.clear();
  supports_error_info = true;
}

spy_record &spies() {
  static spy_record *record = new spy_record;
  return *record;
}

namespace {

// IUnknown, IDispatch (not implemented) and ISupportErrorInfo for a spy of
// interface I, and the failure every operation answers when one is set.
template <class I> class spy_base : public I, public ISupportErrorInfo {
 public:
  spy_base() {
    std::lock_guard<std::mutex> guard(spies().lock);
    spies().created_on.push_back(GetCurrentThreadId());
  }
  virtual ~spy_base() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, __uuidof(I))) {
      *out = static_cast<I *>(this);
    } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
      std::lock_guard<std::mutex> guard(spies().lock);
      if (!spies().supports_error_info) return E_NOINTERFACE;
      *out = static_cast<ISupportErrorInfo *>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT *count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override { return IsEqualIID(iid, __uuidof(I)) ? S_OK : S_FALSE; }

 protected:
  // The failure set by the suite, with its error object; S_OK when none.
  HRESULT failure() {
    std::lock_guard<std::mutex> guard(spies().lock);
    if (SUCCEEDED(spies().failure)) return S_OK;
    com_ptr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.put()))) {
      create->SetDescription(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(spies().failure_description.c_str())));
      com_ptr<IErrorInfo> info;
      create->QueryInterface(IID_IErrorInfo, info.put_void());
      SetErrorInfo(0, info.get());
    }
    return spies().failure;
  }

 private:
  std::atomic<ULONG> references_{0};
};

class spy_hash final : public spy_base<IHash> {
 public:
  STDMETHODIMP get_Type(LONG *type) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    *type = spies().type;
    return S_OK;
  }
  STDMETHODIMP put_Type(LONG type) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    spies().types_set.push_back(type);
    return S_OK;
  }
  STDMETHODIMP get_Hash(BSTR *digest) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    const std::u16string &d = spies().digest;
    *digest = spies().null_digest ? nullptr
                                  : SysAllocStringLen(reinterpret_cast<const OLECHAR *>(d.data()), static_cast<UINT>(d.size()));
    return S_OK;
  }
  STDMETHODIMP Add(VARIANT value) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    spies().added.push_back(copy_of(value));
    return S_OK;
  }
  STDMETHODIMP Clear() override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    ++spies().clears;
    return S_OK;
  }
};

class spy_key final : public spy_base<IKey> {
 public:
  STDMETHODIMP get_Type(LONG *type) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    *type = spies().type;
    return S_OK;
  }
  STDMETHODIMP Set(LONG type, VARIANT material) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    spies().types_set.push_back(type);
    spies().key_material.push_back(copy_of(material));
    return S_OK;
  }
};

template <class Spy> class spy_factory final : public com_object<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    com_ptr<IUnknown> spy = com_ptr<IUnknown>::share(static_cast<IUnknown *>(static_cast<ISupportErrorInfo *>(new Spy)));
    return spy->QueryInterface(iid, out);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

}  // namespace

void put_spies_in_place() {
  // The proxies of the signature interfaces come with the signature library.
  static const HMODULE signature_library = LoadLibraryW(reinterpret_cast<LPCWSTR>(QMVK_TEST_SIGNATURE_LIBRARY));
  (void)signature_library;
  quillmere::jni::STAThread *sta = quillmere::jni::STAThread::instance(java_vm());
  run_on_apartment(*sta, [](JNIEnv *) {
    DWORD cookie = 0;
    auto hash_factory = make<spy_factory<spy_hash>>();
    auto key_factory = make<spy_factory<spy_key>>();
    CoRegisterClassObject(CLSID_Hash, hash_factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CoRegisterClassObject(CLSID_Key, key_factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
}

}  // namespace qmvk_test
