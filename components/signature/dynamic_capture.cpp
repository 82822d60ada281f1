// The DynamicCapture class: one signature capture. It keeps its timeout and
// its pen input (the named property "PenInput": an InkML document that a
// capture takes its strokes from); the capture itself comes with a later
// version and answers E_NOTIMPL with an error object naming it.
#include <string>
#include <utility>

#include "../common/automation_object.h"
#include "../common/guarded_state.h"
#include "classes.h"
#include "quillmere/com/dynamic_capture.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

// The most InkML a capture is given, in UTF-16 units: what the InkML reader
// takes at most.
constexpr size_t max_pen_input_units = 16u << 20;

struct capture_settings {
  LONG timeout = 0;  // milliseconds; 0: no limit
  std::u16string pen_input;  // InkML; empty: none
};

class dynamic_capture final : public automation_object<dynamic_capture, IDynamicCapture, IDynamicCapture2> {
 public:
  static constexpr std::u16string_view source = u"QmSig.DynamicCapture";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::method<&IDynamicCapture::Capture>(u"Capture", 1),
        dispatch::method<&IDynamicCapture::SetProperty, VT_BOOL>(u"SetProperty", 2),
        dispatch::method<&IDynamicCapture::GetProperty>(u"GetProperty", 3),
        dispatch::property<&IDynamicCapture2::get_Timeout, &IDynamicCapture2::put_Timeout>(u"Timeout", 101),
    };
    return table;
  }

  // IDynamicCapture
  QM_NOT_YET(IDynamicCapture, Capture, (ISigCtl*, VARIANT, VARIANT, VARIANT, VARIANT, LONG*))

  // "PenInput" (text; empty, VT_EMPTY or VT_NULL for none) is a named
  // property only; every other name is one of the members above.
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override {
    if (done) *done = VARIANT_FALSE;
    if (is_name(name, u"PenInput")) {
      std::u16string text;
      const VARIANT &v = dispatch::unwrap(value);
      if (V_VT(&v) != VT_EMPTY && V_VT(&v) != VT_NULL) {
        variant as_text;
        const HRESULT hr = dispatch::coerce(v, VT_BSTR, *as_text.get());
        if (FAILED(hr)) return fail(hr, IID_IDynamicCapture, u"SetProperty: \"PenInput\" takes InkML text");
        text = text_of(V_BSTR(as_text.get()));
      }
      if (text.size() > max_pen_input_units)
        return fail(E_INVALIDARG, IID_IDynamicCapture, u"SetProperty: \"PenInput\" is longer than 16 Mi characters");
      std::swap(state_.lock()->pen_input, text);
    } else if (const HRESULT hr = set_member_property(IID_IDynamicCapture, name, value); FAILED(hr)) {
      return hr;
    }
    if (done) *done = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override {
    if (!value) return fail(E_POINTER, IID_IDynamicCapture, u"GetProperty: the out pointer is null");
    VariantInit(value);
    if (!is_name(name, u"PenInput")) return get_member_property(IID_IDynamicCapture, name, value);
    const std::u16string text = state_.lock()->pen_input;
    if (text.empty()) return S_OK;  // VT_EMPTY: no pen input
    BSTR copy = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), static_cast<UINT>(text.size()));
    if (!copy) return fail(E_OUTOFMEMORY, IID_IDynamicCapture, u"GetProperty: out of memory");
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = copy;
    return S_OK;
  }

  // IDynamicCapture2
  STDMETHODIMP get_Timeout(LONG *milliseconds) override {
    if (!milliseconds) return fail(E_POINTER, IID_IDynamicCapture2, u"get_Timeout: the out pointer is null");
    *milliseconds = state_.lock()->timeout;
    return S_OK;
  }
  STDMETHODIMP put_Timeout(LONG milliseconds) override {
    if (milliseconds < 0)
      return fail(E_INVALIDARG, IID_IDynamicCapture2, u"put_Timeout: the timeout must be 0 (none) or more milliseconds");
    state_.lock()->timeout = milliseconds;
    return S_OK;
  }

 private:
  guarded_state<capture_settings> state_;
};

}  // namespace

HRESULT create_dynamic_capture(REFIID iid, void **out) { return dynamic_capture::create(iid, out); }

}  // namespace quillmere::components::signature
