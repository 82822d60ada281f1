#include "jvm/capture_spies.h"

#include <atomic>
#include <cstddef>
#include <utility>

#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/jvm.h"
#include "support/variant_copy.h"

using namespace QmSigCOMLib;
using quillmere::jni::com_ptr;

namespace qmvk_test {

namespace {

void clear_call(capture_call &c) {
  for (VARIANT *v : {&c.who, &c.why, &c.hash, &c.key, &c.window}) VariantClear(v);
}

}  // namespace

void capture_record::reset() {
  std::lock_guard<std::mutex> guard(lock);
  signature_reads = 0;
  signature.reset();
  assigned.clear();
  about_boxes = 0;
  window_reads = 0;
  VariantClear(&window);
  window_read_failure = S_OK;
  for (VARIANT &v : window_sets) VariantClear(&v);
  window_sets.clear();
  window_set_answers.clear();
  for (capture_call &c : captures) clear_call(c);
  captures.clear();
  status = 0;
  written.clear();
  answers.clear();
  texts_written.clear();
  text_answers.clear();
  failure = S_OK;
  failure_description.clear();
}

capture_record &capture_spy_record() {
  static capture_record *record = new capture_record;
  return *record;
}

namespace {

// The slot (from 0, IUnknown's three and IDispatch's four first) of the
// operation at `position` of a base interface.
constexpr std::size_t slot(std::size_t position) { return 7 + position - 1; }

// Sets the error object of `failure`, which it answers. Lock held.
HRESULT fail(capture_record &r, HRESULT failure) {
  com_ptr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.put()))) {
    create->SetDescription(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(r.failure_description.c_str())));
    com_ptr<IErrorInfo> info;
    create->QueryInterface(IID_IErrorInfo, info.put_void());
    SetErrorInfo(0, info.get());
  }
  return failure;
}

std::optional<std::u16string> text_of(BSTR b) {
  if (!b) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t *>(b), SysStringLen(b));
}

// The spied operations, as a compiled client calls them: the object first.
namespace control {
HRESULT STDMETHODCALLTYPE get_signature(void *, ISigObj **out) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.signature_reads;
  if (FAILED(r.failure)) return fail(r, r.failure);
  *out = com_ptr<ISigObj>(r.signature).detach();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE assign_signature(void *, ISigObj *signature) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  r.assigned.push_back(signature != nullptr);
  return FAILED(r.failure) ? fail(r, r.failure) : S_OK;
}
HRESULT STDMETHODCALLTYPE about_box(void *) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.about_boxes;
  return FAILED(r.failure) ? fail(r, r.failure) : S_OK;
}
HRESULT STDMETHODCALLTYPE set_property(void *, BSTR, VARIANT value, VARIANT_BOOL *) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  r.window_sets.push_back(copy_of(value));
  HRESULT answer = S_OK;
  if (!r.window_set_answers.empty()) {
    answer = r.window_set_answers.front();
    r.window_set_answers.pop_front();
  }
  if (FAILED(answer)) return fail(r, answer);
  VariantClear(&r.window);
  r.window = copy_of(value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE get_property(void *, BSTR, VARIANT *value) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.window_reads;
  if (FAILED(r.window_read_failure)) return fail(r, r.window_read_failure);
  *value = copy_of(r.window);
  return S_OK;
}
}  // namespace control

// One capture; `number` is the seal's.
HRESULT take_capture(ISigCtl *control, LONG number, const VARIANT &who, const VARIANT &why, const VARIANT &hash,
                     const VARIANT &key, LONG *status) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  capture_call call;
  call.control = control != nullptr;
  call.number = number;
  call.who = copy_of(who);
  call.why = copy_of(why);
  call.hash = copy_of(hash);
  call.key = copy_of(key);
  call.window = copy_of(r.window);
  r.captures.push_back(call);
  if (FAILED(r.failure)) return fail(r, r.failure);
  *status = r.status;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE dynamic_capture(void *, ISigCtl *control, VARIANT who, VARIANT why, VARIANT hash, VARIANT key,
                                          LONG *status) {
  return take_capture(control, 0, who, why, hash, key, status);
}

namespace seal {
HRESULT STDMETHODCALLTYPE capture(void *, ISigCtl *control, LONG number, VARIANT who, VARIANT why, VARIANT hash,
                                  VARIANT key, LONG *status) {
  return take_capture(control, number, who, why, hash, key, status);
}
template <int Position, class T> HRESULT STDMETHODCALLTYPE get_value(void *, T *out) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  if (FAILED(r.failure)) return fail(r, r.failure);
  *out = static_cast<T>(r.answers[Position]);
  return S_OK;
}
template <int Position, class T> HRESULT STDMETHODCALLTYPE put_value(void *, T value) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  r.written[Position] = value;
  return FAILED(r.failure) ? fail(r, r.failure) : S_OK;
}
template <int Position> HRESULT STDMETHODCALLTYPE get_text(void *, BSTR *out) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  if (FAILED(r.failure)) return fail(r, r.failure);
  const std::optional<std::u16string> &text = r.text_answers[Position];
  *out = text ? SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text->data()), static_cast<UINT>(text->size())) : nullptr;
  return S_OK;
}
template <int Position> HRESULT STDMETHODCALLTYPE put_text(void *, BSTR text) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  r.texts_written[Position] = text_of(text);
  return FAILED(r.failure) ? fail(r, r.failure) : S_OK;
}
}  // namespace seal

template <class F> void *entry(F *function) { return reinterpret_cast<void *>(function); }

// What a kind of spy poses as: its base and extended interface, the slots
// in its table, and the spied operations.
struct layout {
  const IID *base;
  const IID *extended;
  std::size_t slots;
  std::vector<std::pair<std::size_t, void *>> operations;
};

const layout &layout_of(spied kind) {
  static const layout control_layout{&IID_ISigCtl, &IID_ISigCtl2, slot(59) + 3,
                                     {{slot(24), entry(&control::get_signature)},
                                      {slot(25), entry(&control::assign_signature)},
                                      {slot(57), entry(&control::about_box)},
                                      {slot(58), entry(&control::set_property)},
                                      {slot(59), entry(&control::get_property)}}};
  static const layout capture_layout{&IID_IDynamicCapture, &IID_IDynamicCapture2, slot(3) + 3,
                                     {{slot(1), entry(&dynamic_capture)}}};
  static const layout seal_layout{&IID_IeSeal, &IID_IeSeal2, slot(22) + 3,
                                  {{slot(1), entry(&seal::get_text<1>)},
                                   {slot(2), entry(&seal::put_text<2>)},
                                   {slot(3), entry(&seal::get_value<3, LONG>)},
                                   {slot(4), entry(&seal::put_value<4, LONG>)},
                                   {slot(5), entry(&seal::get_value<5, LONG>)},
                                   {slot(6), entry(&seal::put_value<6, LONG>)},
                                   {slot(7), entry(&seal::get_value<7, SHORT>)},
                                   {slot(8), entry(&seal::put_value<8, SHORT>)},
                                   {slot(9), entry(&seal::get_value<9, SHORT>)},
                                   {slot(10), entry(&seal::put_value<10, SHORT>)},
                                   {slot(11), entry(&seal::get_value<11, SHORT>)},
                                   {slot(12), entry(&seal::put_value<12, SHORT>)},
                                   {slot(13), entry(&seal::get_value<13, VARIANT_BOOL>)},
                                   {slot(14), entry(&seal::put_value<14, VARIANT_BOOL>)},
                                   {slot(15), entry(&seal::get_value<15, LONG>)},
                                   {slot(16), entry(&seal::get_value<16, LONG>)},
                                   {slot(17), entry(&seal::get_text<17>)},
                                   {slot(18), entry(&seal::put_text<18>)},
                                   {slot(19), entry(&seal::get_text<19>)},
                                   {slot(20), entry(&seal::capture)}}};
  switch (kind) {
    case spied::control: return control_layout;
    case spied::capture: return capture_layout;
    case spied::seal: break;
  }
  return seal_layout;
}

class raw_spy;

// The spy's ISupportErrorInfo: error information for the base interface only.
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
// pointer of the interfaces it poses as.
class raw_spy {
 public:
  explicit raw_spy(const layout &l) : layout_(l), support_(this) {
    // Two words before the slots, where a compiled vtable keeps its offset
    // and type.
    table_.assign(prefix + l.slots, entry(&not_spied));
    table_[0] = table_[1] = nullptr;
    void **vtable = table_.data() + prefix;
    vtable[0] = entry(&query_interface);
    vtable[1] = entry(&add_ref);
    vtable[2] = entry(&release);
    vtable[3] = entry(&type_info_count);
    for (const auto &[at, function] : l.operations) vtable[at] = function;
    vtable_ = vtable;
  }
  IUnknown *unknown() { return reinterpret_cast<IUnknown *>(this); }
  const IID &base() const { return *layout_.base; }

  static HRESULT STDMETHODCALLTYPE query_interface(void *self, REFIID iid, void **out) {
    auto *spy = static_cast<raw_spy *>(self);
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, *spy->layout_.base) ||
        IsEqualIID(iid, *spy->layout_.extended)) {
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
  static HRESULT STDMETHODCALLTYPE not_spied(void *) { return E_NOTIMPL; }

 private:
  static constexpr std::size_t prefix = 2;
  void **vtable_;  // first: the object's address is its interface pointer
  const layout &layout_;
  error_support support_;
  std::atomic<ULONG> references_{1};
  std::vector<void *> table_;
};

STDMETHODIMP error_support::QueryInterface(REFIID iid, void **out) { return raw_spy::query_interface(owner_, iid, out); }
STDMETHODIMP_(ULONG) error_support::AddRef() { return raw_spy::add_ref(owner_); }
STDMETHODIMP_(ULONG) error_support::Release() { return raw_spy::release(owner_); }
STDMETHODIMP error_support::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, owner_->base()) ? S_OK : S_FALSE;
}

quillmere::jni::STAThread &apartment() {
  // The proxies of the interfaces come with the signature library.
  static const HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(QMVK_TEST_SIGNATURE_LIBRARY));
  (void)library;
  return *quillmere::jni::STAThread::instance(java_vm());
}

}  // namespace

bound_capture_spy::bound_capture_spy(JNIEnv *env, jobject object, spied kind) : env_(env), object_(object) {
  quillmere::jni::STAThread &sta = apartment();
  const layout &l = layout_of(kind);
  run_on_apartment(sta, [&](JNIEnv *) {
    auto *spy = new raw_spy(l);
    sta.git()->RegisterInterfaceInGlobal(spy->unknown(), *l.extended, &cookie_);
    raw_spy::release(spy);
  });
  set_handle(env_, object_, cookie_);
}

bound_capture_spy::~bound_capture_spy() {
  set_handle(env_, object_, 0);
  quillmere::jni::STAThread &sta = apartment();
  run_on_apartment(sta, [&](JNIEnv *) { sta.git()->RevokeInterfaceFromGlobal(cookie_); });
}

com_ptr<ISigObj> new_signature_object() {
  quillmere::jni::STAThread &sta = apartment();
  com_ptr<ISigObj> object;
  run_on_apartment(sta, [&](JNIEnv *) {
    CoCreateInstance(CLSID_SigObj, nullptr, CLSCTX_INPROC_SERVER, IID_ISigObj, object.put_void());
  });
  return object;
}

}  // namespace qmvk_test
