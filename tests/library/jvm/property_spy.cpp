#include "jvm/property_spy.h"

#include <atomic>

#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/variant_copy.h"
#include "support/jvm.h"

using quillmere::jni::com_ptr;

namespace qmvk_test {

void property_calls::reset() {
  std::lock_guard<std::mutex> guard(lock);
  for (VARIANT &v : values) VariantClear(&v);
  values.clear();
  names.clear();
  flags.clear();
  reads = 0;
  VariantClear(&answer);
  failure = S_OK;
  failure_description.clear();
}

property_calls &property_spy_calls() {
  static property_calls *calls = new property_calls;
  return *calls;
}

namespace {

// Records the name; answers the failure set by the suite, with its error
// object, or S_OK. Called with the lock held.
HRESULT take_call(property_calls &calls, BSTR name) {
  calls.names.push_back(name ? std::optional<std::u16string>(std::u16string(reinterpret_cast<const char16_t *>(name),
                                                                            SysStringLen(name)))
                             : std::nullopt);
  if (SUCCEEDED(calls.failure)) return S_OK;
  com_ptr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.put()))) {
    create->SetDescription(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(calls.failure_description.c_str())));
    com_ptr<IErrorInfo> info;
    create->QueryInterface(IID_IErrorInfo, info.put_void());
    SetErrorInfo(0, info.get());
  }
  return calls.failure;
}

class raw_spy;

// The spy's ISupportErrorInfo: it supports error information for the
// interface it poses as.
class error_support final : public ISupportErrorInfo {
 public:
  explicit error_support(raw_spy *owner) : owner_(owner) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  raw_spy *owner_;
};

// The object as a compiled client sees it: its first member is the vtable
// pointer of the interface it poses as.
class raw_spy {
 public:
  explicit raw_spy(const property_slots &slots) : iid_(*slots.iid), support_(this) {
    // Two words before the slots, where a compiled vtable keeps its offset
    // and type: nothing that reads them reads past the allocation.
    const std::size_t slots_used = (slots.set_slot > slots.read_slot ? slots.set_slot : slots.read_slot) + 1;
    table_.assign(prefix + slots_used, reinterpret_cast<void *>(&not_spied));
    table_[0] = table_[1] = nullptr;
    void **vtable = table_.data() + prefix;
    vtable[0] = reinterpret_cast<void *>(&query_interface);
    vtable[1] = reinterpret_cast<void *>(&add_ref);
    vtable[2] = reinterpret_cast<void *>(&release);
    vtable[3] = reinterpret_cast<void *>(&type_info_count);
    if (slots.read_slot) vtable[slots.read_slot] = reinterpret_cast<void *>(&read);
    vtable[slots.set_slot] = reinterpret_cast<void *>(&set);
    vtable_ = vtable;
  }
  IUnknown *unknown() { return reinterpret_cast<IUnknown *>(this); }

  static HRESULT STDMETHODCALLTYPE query_interface(void *self, REFIID iid, void **out) {
    auto *spy = static_cast<raw_spy *>(self);
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, spy->iid_)) {
      *out = self;
    } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
      *out = static_cast<ISupportErrorInfo *>(&spy->support_);
    } else {
      return E_NOINTERFACE;
    }
    add_ref(self);
    return S_OK;
  }
  static ULONG STDMETHODCALLTYPE add_ref(void *self) { return ++static_cast<raw_spy *>(self)->references_; }
  static ULONG STDMETHODCALLTYPE release(void *self) {
    auto *spy = static_cast<raw_spy *>(self);
    const ULONG left = --spy->references_;
    if (left == 0) delete spy;
    return left;
  }
  static HRESULT STDMETHODCALLTYPE type_info_count(void *, UINT *count) {
    if (count) *count = 0;
    return S_OK;
  }
  // Every other operation, IDispatch's last three among them.
  static HRESULT STDMETHODCALLTYPE not_spied(void *) { return E_NOTIMPL; }

  static HRESULT STDMETHODCALLTYPE read(void *, BSTR name, VARIANT *value) {
    property_calls &calls = property_spy_calls();
    std::lock_guard<std::mutex> guard(calls.lock);
    ++calls.reads;
    if (const HRESULT hr = take_call(calls, name); FAILED(hr)) return hr;
    *value = copy_of(calls.answer);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE set(void *, BSTR name, VARIANT value, VARIANT_BOOL *done) {
    property_calls &calls = property_spy_calls();
    std::lock_guard<std::mutex> guard(calls.lock);
    calls.flags.push_back(done ? *done : VARIANT_BOOL(1));
    calls.values.push_back(copy_of(value));
    return take_call(calls, name);
  }

  const IID &iid() const { return iid_; }

 private:
  static constexpr std::size_t prefix = 2;
  void **vtable_;  // first: the object's address is its interface pointer
  IID iid_;
  error_support support_;
  std::atomic<ULONG> references_{1};
  std::vector<void *> table_;
};

STDMETHODIMP error_support::QueryInterface(REFIID iid, void **out) { return raw_spy::query_interface(owner_, iid, out); }
STDMETHODIMP_(ULONG) error_support::AddRef() { return raw_spy::add_ref(owner_); }
STDMETHODIMP_(ULONG) error_support::Release() { return raw_spy::release(owner_); }
STDMETHODIMP error_support::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, owner_->iid()) ? S_OK : S_FALSE;
}

quillmere::jni::STAThread &apartment() {
  // The proxies of the interfaces come with the component libraries.
  static const HMODULE libraries[] = {LoadLibraryW(reinterpret_cast<LPCWSTR>(QMVK_TEST_SIGNATURE_LIBRARY)),
                                      LoadLibraryW(reinterpret_cast<LPCWSTR>(QMVK_TEST_WIZARD_LIBRARY))};
  (void)libraries;
  return *quillmere::jni::STAThread::instance(java_vm());
}

}  // namespace

bound_property_spy::bound_property_spy(JNIEnv *env, jobject object, const property_slots &slots)
    : env_(env), object_(object) {
  quillmere::jni::STAThread &sta = apartment();
  run_on_apartment(sta, [&](JNIEnv *) {
    auto *spy = new raw_spy(slots);
    sta.git()->RegisterInterfaceInGlobal(spy->unknown(), *slots.iid, &cookie_);
    raw_spy::release(spy);
  });
  set_handle(env_, object_, cookie_);
}

bound_property_spy::~bound_property_spy() {
  set_handle(env_, object_, 0);
  quillmere::jni::STAThread &sta = apartment();
  run_on_apartment(sta, [&](JNIEnv *) { sta.git()->RevokeInterfaceFromGlobal(cookie_); });
}

}  // namespace qmvk_test
