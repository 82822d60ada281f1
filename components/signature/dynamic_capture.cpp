// The DynamicCapture class: one signature capture. It keeps its timeout and
// its pen input (the named property "PenInput": an InkML document that a
// capture takes its strokes from), and captures from it, or, without pen
// input and with a display, from a person signing in the capture window: the
// new signature, bound to a Hash's data and sealed with a Key when given,
// goes into the control.
#include <string>
#include <utility>

#include "../common/automation_object.h"
#include "../common/guarded_state.h"
#include "../common/utf8.h"
#include "capture_record.h"
#include "classes.h"
#include "inkml.h"
#include "quillmere/com/dynamic_capture.h"
#include "quillmere/com/sigctl.h"
#include "screen_capture.h"
#include "signature_data.h"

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
  // A capture from the pen input: 0 captured (a new signature in the
  // control, with who, why, the time and the pad's facts, bound to the
  // Hash's current data and sealed with the Key when they are given); 2 the
  // pen input has no points; 100 no pad: no pen input and no display to
  // open the capture window on (a signature is never invented).
  STDMETHODIMP Capture(ISigCtl *control, VARIANT who, VARIANT why, VARIANT hash, VARIANT key, LONG *status) override {
    if (!status) return fail(E_POINTER, IID_IDynamicCapture, u"Capture: the out pointer is null");
    *status = capture_no_pad;
    if (!control) return fail(E_INVALIDARG, IID_IDynamicCapture, u"Capture: no signature control was given");
    const std::u16string pen_input = state_.lock()->pen_input;
    if (pen_input.empty()) {
      if (!screen_capture_possible()) return S_OK;
      return capture_on_screen(control, {who, why, hash, key}, state_.lock()->timeout, status,
                               {IID_IDynamicCapture, source});
    }
    auto ink = quillmere::ink::read_inkml(utf8_of(pen_input));
    if (!ink) return fail(E_INVALIDARG, IID_IDynamicCapture, u"Capture: the pen input is not InkML: " + utf16_of(ink.error));
    if (ink.value->point_count() == 0) {
      *status = capture_no_points;
      return S_OK;
    }
    sigdata::signature_record record;
    record.ink = std::move(*ink.value);
    record.pad_name = u"InkML pen input";
    if (HRESULT hr = store_captured_signature(control, {who, why, hash, key}, std::move(record),
                                              {IID_IDynamicCapture, source});
        FAILED(hr))
      return hr;
    *status = capture_done;
    return S_OK;
  }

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
  enum : LONG { capture_done = 0, capture_cancelled = 1, capture_no_points = 2, capture_no_pad = 100 };

  guarded_state<capture_settings> state_;
};

}  // namespace

HRESULT create_dynamic_capture(REFIID iid, void **out) { return dynamic_capture::create(iid, out); }

}  // namespace quillmere::components::signature
