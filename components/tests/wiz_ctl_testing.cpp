/*
 * Drives a pad control on an apartment's thread and turns what it does into plain values a test
 * can compare. The fixture creates the pad, connects it and attaches the spy sink. The pad's
 * events then reach the sink's Invoke, which records them under a mutex and wakes a waiting test
 * thread. The fakes answer the pad by property name and delete themselves at their last Release.
 * Picture helpers copy a byte array out of a VARIANT and decode it to pixels.
 */
#include "wiz_ctl_testing.h"

#include <chrono>
#include <cstring>

#include "decode.h"

using namespace QmWizCOMLib;

namespace quillmere::components::testing {

VARIANT long_value(LONG n) {
  VARIANT v{};
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}

VARIANT bool_value(bool b) {
  VARIANT v{};
  V_VT(&v) = VT_BOOL;
  V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT nothing() { return VARIANT{}; }

// No AddRef is taken, so the object must outlive the result, and calling VariantClear on it would
// release a reference the caller still owns.
VARIANT dispatch_value(IDispatch *object) {
  VARIANT v{};
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = object;
  return v;
}

HRESULT set_property(IWizCtl *control, const char16_t *name, const VARIANT &value) {
  bstr n(name);
  VARIANT_BOOL done = VARIANT_FALSE;
  const HRESULT hr = control->SetProperty(n.get(), value, &done);
  // A call can succeed and still leave done false; that becomes a failure here, so a test needs to
  // check only the HRESULT.
  if (SUCCEEDED(hr) && done != VARIANT_TRUE) return E_UNEXPECTED;
  return hr;
}

HRESULT get_property(IWizCtl *control, const char16_t *name, variant &out) {
  bstr n(name);
  return control->GetProperty(n.get(), out.get());
}

HRESULT add_object(IWizCtl *control, LONG type, const char16_t *id, LONG x, LONG y, const VARIANT &third,
                   const VARIANT &options) {
  bstr i = id ? bstr(id) : bstr();
  return control->AddObject(type, i.get(), long_value(x), long_value(y), third, options);
}

// spy_sink

std::vector<seen_event> spy_sink::events() {
  std::lock_guard guard(mutex_);
  return events_;
}

bool spy_sink::wait_for(std::size_t n, DWORD milliseconds) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping, so events that came earlier count: with two already
  // recorded, wait_for(2) returns at once. n is the total since the sink was made, not the number
  // of new events.
  return arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return events_.size() >= n; });
}

STDMETHODIMP spy_sink::QueryInterface(REFIID iid, void **out) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__IWizCtlEvents) {
    *out = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) spy_sink::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  // refs_ starts at 1 for the reference make_fake adopts. The count is returned from a local
  // because the members are gone after the delete.
  if (left == 0) delete this;
  return ULONG(left);
}

STDMETHODIMP spy_sink::GetTypeInfoCount(UINT *count) {
  *count = 0;
  return S_OK;
}

STDMETHODIMP spy_sink::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                              UINT *) {
  // The flags must equal DISPATCH_METHOD exactly; a refused call is not recorded and wakes nobody.
  if (id != DISPID_PadEvent || flags != DISPATCH_METHOD || !params || params->cArgs != 3) return DISP_E_BADPARAMCOUNT;
  seen_event e;
  // COM passes arguments last to first, so the event's first argument, the control, is at index 2
  // and its value at index 0.
  const VARIANT &control = params->rgvarg[2], &event_id = params->rgvarg[1], &value = params->rgvarg[0];
  com_ptr<IWizCtl> pad;
  if (V_VT(&control) == VT_DISPATCH && V_DISPATCH(&control))
    e.control_given = SUCCEEDED(V_DISPATCH(&control)->QueryInterface(IID_IWizCtl, pad.put_void()));
  if (V_VT(&event_id) == VT_BSTR && V_BSTR(&event_id)) e.id = bstr_view(V_BSTR(&event_id));
  e.type = V_VT(&value);
  if (e.type == VT_I4) e.number = V_I4(&value);
  if (pad) {
    variant inside;
    // This must be read before Invoke returns, since it is the pad's state during the event that
    // is recorded.
    if (SUCCEEDED(get_property(pad.get(), u"_InEventHandler", inside)) && V_VT(inside.get()) == VT_BOOL)
      e.in_handler = V_BOOL(inside.get()) == VARIANT_TRUE;
  }
  {
    // The lock ends with this block, before the callback runs: during may call events() or cause
    // another event on this thread, and std::mutex cannot be locked twice by one thread.
    std::lock_guard guard(mutex_);
    events_.push_back(e);
  }
  arrived_.notify_all();
  if (during && pad) during(pad.get());
  return S_OK;
}

// fake_input

std::vector<std::u16string> fake_input::typed() {
  std::lock_guard guard(mutex_);
  return typed_;
}

STDMETHODIMP fake_input::QueryInterface(REFIID iid, void **out) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IInputObj) {
    *out = static_cast<IInputObj *>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) fake_input::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return ULONG(left);
}

STDMETHODIMP fake_input::GetTypeInfoCount(UINT *count) {
  *count = 0;
  return S_OK;
}

STDMETHODIMP fake_input::GetProperty(BSTR name, VARIANT *value) {
  VariantInit(value);
  if (bstr_view(name) != u"MaxLength") return DISP_E_UNKNOWNNAME;
  V_VT(value) = VT_I2;
  // The answer is a VT_I2, so max_length_ has to fit in a SHORT, at most 32767.
  V_I2(value) = static_cast<SHORT>(max_length_);
  return S_OK;
}

STDMETHODIMP fake_input::SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) {
  // Cleared first so that a refusal leaves a defined answer; done may be null. A "_Typed" value
  // that is not a BSTR is refused like an unknown name.
  if (done) *done = VARIANT_FALSE;
  if (bstr_view(name) != u"_Typed" || V_VT(&value) != VT_BSTR) return DISP_E_UNKNOWNNAME;
  {
    std::lock_guard guard(mutex_);
    typed_.emplace_back(bstr_view(V_BSTR(&value)));
  }
  if (done) *done = VARIANT_TRUE;
  return S_OK;
}

// fake_options

fake_options &fake_options::set(const char16_t *name, const VARIANT &value) {
  VARIANT copy;
  VariantInit(&copy);
  VariantCopy(&copy, &value);
  // emplace keeps an existing entry, so setting a name twice takes the branch below: the old value
  // is cleared before the new one replaces it, or its string or reference would leak. The map then
  // owns the copy.
  auto [it, added] = values_.emplace(name, copy);
  if (!added) {
    VariantClear(&it->second);
    it->second = copy;
  }
  return *this;
}

fake_options::~fake_options() {
  // VARIANT has no destructor, so the map would drop its strings and references without freeing
  // them.
  for (auto &[name, value] : values_) VariantClear(&value);
}

STDMETHODIMP fake_options::QueryInterface(REFIID iid, void **out) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IObjectOptions) {
    *out = static_cast<IObjectOptions *>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) fake_options::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return ULONG(left);
}

STDMETHODIMP fake_options::GetTypeInfoCount(UINT *count) {
  *count = 0;
  return S_OK;
}

// values_ has no lock, so options should be set before the object is used from another thread.
STDMETHODIMP fake_options::GetProperty(BSTR name, VARIANT *value) {
  VariantInit(value);
  auto it = values_.find(std::u16string(bstr_view(name)));
  if (it == values_.end()) return DISP_E_UNKNOWNNAME;
  // The caller gets a copy of its own and can clear it without harming the stored value.
  return VariantCopy(value, &it->second);
}

// pictures

std::vector<unsigned char> bytes_of(const VARIANT &value) {
  if (V_VT(&value) != (VT_ARRAY | VT_UI1) || !V_ARRAY(&value)) return {};
  SAFEARRAY *array = V_ARRAY(&value);
  // The bounds are inclusive, so 0 and 9 give ten bytes; the starting values describe an empty
  // array.
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(array, 1, &lo);
  SafeArrayGetUBound(array, 1, &hi);
  std::vector<unsigned char> bytes(hi >= lo ? size_t(hi - lo + 1) : 0);
  void *data = nullptr;
  if (bytes.empty() || FAILED(SafeArrayAccessData(array, &data))) return bytes;
  std::memcpy(bytes.data(), data, bytes.size());
  // Balances SafeArrayAccessData; an array left locked cannot be destroyed by its owner.
  SafeArrayUnaccessData(array);
  return bytes;
}

picture decode_png(const VARIANT &value) {
  const std::vector<unsigned char> bytes = bytes_of(value);
  picture p;
  if (bytes.empty()) return p;
  render::decode_result decoded = render::decode(bytes);
  // Data that decodes as another format also gives the empty picture, whose width is 0 and whose
  // at() must not be called.
  if (!decoded || decoded.format != render::image_format::png) return p;
  p.width = decoded.value.width();
  p.height = decoded.value.height();
  p.pixels = decoded.value.straight_pixels();
  return p;
}

// pad_in_apartment

pad_in_apartment::pad_in_apartment() : sink_(make_fake<spy_sink>()) {
  // If creation fails, pad_ stays empty and later run calls answer E_FAIL. If PadConnect fails,
  // pad_ stays set but no sink is attached.
  sta_.run([&] {
    pad_ = wizard_module().create<IWizCtl>(CLSID_WizCtl);
    if (!pad_) return E_FAIL;
    VARIANT_BOOL connected = VARIANT_FALSE;
    if (HRESULT hr = pad_->PadConnect(&connected); FAILED(hr)) return hr;
    return pad_->SetEventHandler(sink_.get());
  });
}

pad_in_apartment::~pad_in_apartment() {
  sta_.run([&] {
    // The sink is detached while the pad still exists; the fixture's own reference to the sink
    // goes later, with the members.
    if (pad_) pad_->SetEventHandler(nullptr);
    pad_.reset();  // released on its own thread
    return S_OK;
  });
}

HRESULT pad_in_apartment::run(std::function<HRESULT(IWizCtl *pad)> task) {
  // The lambda captures by reference, so it relies on sta_.run returning only after the task has
  // finished.
  return sta_.run([&] { return pad_ ? task(pad_.get()) : E_FAIL; });
}

}  // namespace quillmere::components::testing
