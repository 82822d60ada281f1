// The SigCtl class: the signature control. It keeps its settings (colours,
// border, caption, ink, zoom, display mode, licence, capture timeout, the
// window it belongs to) and the signature it holds, and offers every
// setting by name through GetProperty/SetProperty as well.
#include <string>
#include <utility>

#include "../common/automation_object.h"
#include "../common/guarded_state.h"
#include "../common/utf8.h"
#include "../desktop/about_box.h"
#include "classes.h"
#include "quillmere/com/sigctl.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

// Both get_Version and AboutBox take their text from here, so the version a caller reads and the
// one the box shows stay the same.
constexpr char16_t product_version[] = u"3.3.0";

// Everything the control remembers sits in this one struct behind one lock, and read_setting and
// write_setting pick a field out of it by member pointer. The initial values are what a new
// control reports before anything is set.
struct control_settings {
  LONG back_color = 0xFFFFFF;  // 0xRRGGBB
  LONG fore_color = 0x000000;
  LONG border_style = 1;  // 0 none, 1 single line
  LONG border_color = 0x000000;
  LONG border_width = 1;  // pixels
  VARIANT_BOOL enabled = VARIANT_TRUE;
  std::u16string caption;
  LONG ink_color = 0x000080;  // dark blue
  FLOAT ink_width = 0.7f;     // millimetres
  LONG zoom = 100;            // percent
  LONG display_mode = 0;
  std::u16string licence;
  LONG capture_timeout = 0;  // milliseconds; 0: no limit
  // Unlike the other settings it has no getter or setter of its own: SetProperty and GetProperty
  // handle it directly, and AboutBox reads it to place its box.
  ULONGLONG window = 0;      // "hWnd": the window the control belongs to, 0 for none
  com_ptr<ISigObj> signature;
};

// The object has no mutable state outside state_. The simple properties pass through read_setting
// and write_setting; the methods that do more take the lock themselves, for one expression at a
// time.
class sig_ctl final : public automation_object<sig_ctl, ISigCtl, ISigCtl2> {
 public:
  static constexpr std::u16string_view source = u"QmSig.SigCtl";

  static std::span<const dispatch::member> members() {
    // Ties each name and dispatch number to the method that serves it. A new property needs its
    // entry here as well as its methods, or it cannot be found in this table by name. Signature is
    // written through putref_Signature, as it holds an object and not a plain value.
    static constexpr dispatch::member table[] = {
        dispatch::property<&ISigCtl::get_BackColor, &ISigCtl::put_BackColor>(u"BackColor", 1),
        dispatch::property<&ISigCtl::get_ForeColor, &ISigCtl::put_ForeColor>(u"ForeColor", 3),
        dispatch::property<&ISigCtl::get_BorderStyle, &ISigCtl::put_BorderStyle>(u"BorderStyle", 5),
        dispatch::property<&ISigCtl::get_BorderColor, &ISigCtl::put_BorderColor>(u"BorderColor", 7),
        dispatch::property<&ISigCtl::get_BorderWidth, &ISigCtl::put_BorderWidth>(u"BorderWidth", 9),
        dispatch::property<&ISigCtl::get_Enabled, &ISigCtl::put_Enabled, VT_BOOL>(u"Enabled", 11),
        dispatch::property<&ISigCtl::get_Caption, &ISigCtl::put_Caption>(u"Caption", 13),
        dispatch::property<&ISigCtl::get_InkColor, &ISigCtl::put_InkColor>(u"InkColor", 15),
        dispatch::property<&ISigCtl::get_InkWidth, &ISigCtl::put_InkWidth>(u"InkWidth", 17),
        dispatch::property<&ISigCtl::get_Zoom, &ISigCtl::put_Zoom>(u"Zoom", 19),
        dispatch::property<&ISigCtl::get_DisplayMode, &ISigCtl::put_DisplayMode>(u"DisplayMode", 21),
        dispatch::write_only<&ISigCtl::put_Licence>(u"Licence", 23),
        dispatch::property<&ISigCtl::get_Signature, &ISigCtl::putref_Signature>(u"Signature", 24),
        dispatch::method<&ISigCtl::ClearSignature>(u"ClearSignature", 26),
        dispatch::method<&ISigCtl::get_Version>(u"Version", 27),
        dispatch::method<&ISigCtl::Refresh>(u"Refresh", 28),
        dispatch::method<&ISigCtl::AboutBox>(u"AboutBox", 57),
        dispatch::method<&ISigCtl::SetProperty, VT_BOOL>(u"SetProperty", 58),
        dispatch::method<&ISigCtl::GetProperty>(u"GetProperty", 59),
        dispatch::property<&ISigCtl2::get_CaptureTimeout, &ISigCtl2::put_CaptureTimeout>(u"CaptureTimeout", 101),
        dispatch::named_property<&ISigCtl::GetProperty, &ISigCtl::SetProperty>(u"hWnd", 1000),
    };
    // The span only points at the table, which is static and so outlives the call.
    return table;
  }

  // ISigCtl
  STDMETHODIMP get_BackColor(LONG *v) override { return read_setting(state_, &control_settings::back_color, v, IID_ISigCtl, u"get_BackColor"); }
  STDMETHODIMP put_BackColor(LONG v) override { return write_setting(state_, &control_settings::back_color, v); }
  STDMETHODIMP get_ForeColor(LONG *v) override { return read_setting(state_, &control_settings::fore_color, v, IID_ISigCtl, u"get_ForeColor"); }
  STDMETHODIMP put_ForeColor(LONG v) override { return write_setting(state_, &control_settings::fore_color, v); }
  STDMETHODIMP get_BorderStyle(LONG *v) override {
    return read_setting(state_, &control_settings::border_style, v, IID_ISigCtl, u"get_BorderStyle");
  }
  STDMETHODIMP put_BorderStyle(LONG v) override { return write_setting(state_, &control_settings::border_style, v); }
  STDMETHODIMP get_BorderColor(LONG *v) override {
    return read_setting(state_, &control_settings::border_color, v, IID_ISigCtl, u"get_BorderColor");
  }
  STDMETHODIMP put_BorderColor(LONG v) override { return write_setting(state_, &control_settings::border_color, v); }
  STDMETHODIMP get_BorderWidth(LONG *v) override {
    return read_setting(state_, &control_settings::border_width, v, IID_ISigCtl, u"get_BorderWidth");
  }
  STDMETHODIMP put_BorderWidth(LONG v) override { return write_setting(state_, &control_settings::border_width, v); }
  STDMETHODIMP get_Enabled(VARIANT_BOOL *v) override { return read_setting(state_, &control_settings::enabled, v, IID_ISigCtl, u"get_Enabled"); }
  STDMETHODIMP put_Enabled(VARIANT_BOOL v) override {
    // Any nonzero value is stored as VARIANT_TRUE, which is -1: a caller that passes 1 reads back
    // -1.
    return write_setting(state_, &control_settings::enabled, v ? VARIANT_TRUE : VARIANT_FALSE);
  }
  STDMETHODIMP get_Caption(BSTR *v) override { return read_setting(state_, &control_settings::caption, v, IID_ISigCtl, u"get_Caption"); }
  STDMETHODIMP put_Caption(BSTR v) override { return write_setting(state_, &control_settings::caption, text_of(v)); }
  STDMETHODIMP get_InkColor(LONG *v) override { return read_setting(state_, &control_settings::ink_color, v, IID_ISigCtl, u"get_InkColor"); }
  STDMETHODIMP put_InkColor(LONG v) override { return write_setting(state_, &control_settings::ink_color, v); }
  STDMETHODIMP get_InkWidth(FLOAT *v) override { return read_setting(state_, &control_settings::ink_width, v, IID_ISigCtl, u"get_InkWidth"); }
  STDMETHODIMP put_InkWidth(FLOAT v) override {
    // Written as a negated range so that NaN is refused too: every comparison with NaN is false,
    // so the test inside fails and the negation holds. 0 and 100 are accepted, 100.5 and -1 are
    // not, and a refused width leaves the old one in place.
    if (!(v >= 0.0f && v <= 100.0f))
      return fail(E_INVALIDARG, IID_ISigCtl, u"put_InkWidth: the width must be 0 to 100 millimetres");
    return write_setting(state_, &control_settings::ink_width, v);
  }
  STDMETHODIMP get_Zoom(LONG *v) override { return read_setting(state_, &control_settings::zoom, v, IID_ISigCtl, u"get_Zoom"); }
  STDMETHODIMP put_Zoom(LONG v) override { return write_setting(state_, &control_settings::zoom, v); }
  STDMETHODIMP get_DisplayMode(LONG *v) override {
    return read_setting(state_, &control_settings::display_mode, v, IID_ISigCtl, u"get_DisplayMode");
  }
  STDMETHODIMP put_DisplayMode(LONG v) override { return write_setting(state_, &control_settings::display_mode, v); }
  // There is no getter, and the table lists the name as write-only.
  STDMETHODIMP put_Licence(BSTR v) override { return write_setting(state_, &control_settings::licence, text_of(v)); }

  STDMETHODIMP get_Signature(ISigObj **out) override {
    if (!out) return fail(E_POINTER, IID_ISigCtl, u"get_Signature: the out pointer is null");
    // The guard is a temporary that lives to the end of this statement. Copying the pointer within
    // it keeps a putref_Signature on another thread from releasing the object before this
    // reference is counted. The reference then passes to the caller, who must release it; an empty
    // control gives null and S_OK.
    com_ptr<ISigObj> held = state_.lock()->signature;  // the reference taken under the lock
    *out = held.detach();
    return S_OK;
  }
  // Null empties the control. The one held before is released outside the
  // lock: its Release may call out of this object.
  STDMETHODIMP putref_Signature(ISigObj *signature) override {
    com_ptr<ISigObj> incoming;
    if (signature) {
      // The caller keeps its own reference, so one is added for the control before adopt takes it
      // over. This happens before the lock is taken, since AddRef may also call out of this
      // object.
      signature->AddRef();
      incoming = com_ptr<ISigObj>::adopt(signature);
    }
    // After the swap incoming holds the previous signature, and the lock ends with this statement,
    // so the release comes when the function returns. Putting in the object already held is
    // harmless: its count goes up by one and then down by one, never reaching zero in between.
    std::swap(state_.lock()->signature, incoming);
    return S_OK;
  }
  STDMETHODIMP ClearSignature() override { return putref_Signature(nullptr); }
  STDMETHODIMP get_Version(BSTR *v) override {
    if (!v) return fail(E_POINTER, IID_ISigCtl, u"get_Version: the out pointer is null");
    *v = SysAllocString(reinterpret_cast<const OLECHAR *>(product_version));
    // The text is a new string that the caller frees. As the source is never null, a null result
    // means that the allocation failed.
    return *v ? S_OK : fail(E_OUTOFMEMORY, IID_ISigCtl, u"get_Version: out of memory");
  }
  STDMETHODIMP Refresh() override { return S_OK; }  // nothing is drawn without a window
  // The numbers 29 to 56 fill the gap between Refresh (28) and AboutBox (57). None of them has an
  // entry in the member table.
  QM_RESERVED(ISigCtl, Reserved29)
  QM_RESERVED(ISigCtl, Reserved30)
  QM_RESERVED(ISigCtl, Reserved31)
  QM_RESERVED(ISigCtl, Reserved32)
  QM_RESERVED(ISigCtl, Reserved33)
  QM_RESERVED(ISigCtl, Reserved34)
  QM_RESERVED(ISigCtl, Reserved35)
  QM_RESERVED(ISigCtl, Reserved36)
  QM_RESERVED(ISigCtl, Reserved37)
  QM_RESERVED(ISigCtl, Reserved38)
  QM_RESERVED(ISigCtl, Reserved39)
  QM_RESERVED(ISigCtl, Reserved40)
  QM_RESERVED(ISigCtl, Reserved41)
  QM_RESERVED(ISigCtl, Reserved42)
  QM_RESERVED(ISigCtl, Reserved43)
  QM_RESERVED(ISigCtl, Reserved44)
  QM_RESERVED(ISigCtl, Reserved45)
  QM_RESERVED(ISigCtl, Reserved46)
  QM_RESERVED(ISigCtl, Reserved47)
  QM_RESERVED(ISigCtl, Reserved48)
  QM_RESERVED(ISigCtl, Reserved49)
  QM_RESERVED(ISigCtl, Reserved50)
  QM_RESERVED(ISigCtl, Reserved51)
  QM_RESERVED(ISigCtl, Reserved52)
  QM_RESERVED(ISigCtl, Reserved53)
  QM_RESERVED(ISigCtl, Reserved54)
  QM_RESERVED(ISigCtl, Reserved55)
  QM_RESERVED(ISigCtl, Reserved56)
  // On a display a box over the control's window, shown until it is
  // closed; without one the product and version go to the debugger output.
  STDMETHODIMP AboutBox() override {
    // Only the handle is copied under the lock. The box can stay open for a long time, and holding
    // the lock meanwhile would block every other call that needs the settings.
    const ULONGLONG over = state_.lock()->window;
    std::string error;
    // Failing to show the box is no failure for the caller: the text goes to the debugger output
    // instead and the result is S_OK either way.
    if (desktop::show_about_box({"Quillmere signature control", utf8_of(product_version)}, over, error)) return S_OK;
    // The joined string is a temporary that lasts until the whole call ends, so the pointer from
    // c_str stays valid while it is used.
    OutputDebugStringW(reinterpret_cast<LPCWSTR>(
        (std::u16string(u"QmSig.SigCtl: Quillmere signature control ") + product_version + u"\n").c_str()));
    return S_OK;
  }

  // "hWnd" (VT_UI8) is a named property only; every other name is one of
  // the control's properties above, read or written by its name.
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override {
    // The out pointer is optional here. It is set to false first, so that each early return below
    // leaves it saying that nothing was set.
    if (done) *done = VARIANT_FALSE;
    HRESULT hr;
    if (is_name(name, u"hWnd")) {
      variant window;
      // Converts into a local variant, so a value that cannot become VT_UI8 is refused before the
      // stored window is touched.
      hr = dispatch::coerce(value, VT_UI8, *window.get());
      if (FAILED(hr)) return fail(hr, IID_ISigCtl, u"SetProperty: \"hWnd\" takes a window handle (VT_UI8)");
      state_.lock()->window = V_UI8(window.get());
    } else if (FAILED(hr = set_member_property(IID_ISigCtl, name, value))) {
      // The result of the lookup by name is handed on as it came, with no message added here.
      return hr;
    }
    if (done) *done = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override {
    if (!value) return fail(E_POINTER, IID_ISigCtl, u"GetProperty: the out pointer is null");
    // Initialises without clearing, because an out parameter may hold garbage that must not be
    // freed as if it were a value.
    VariantInit(value);
    // This name has to be caught before the lookup below, as its entry in the member table is
    // itself served by GetProperty and SetProperty.
    if (is_name(name, u"hWnd")) {
      V_VT(value) = VT_UI8;
      // With no window set the answer is a VT_UI8 of 0, not VT_EMPTY.
      V_UI8(value) = state_.lock()->window;
      return S_OK;
    }
    return get_member_property(IID_ISigCtl, name, value);
  }

  // ISigCtl2
  STDMETHODIMP get_CaptureTimeout(LONG *v) override {
    return read_setting(state_, &control_settings::capture_timeout, v, IID_ISigCtl2, u"get_CaptureTimeout");
  }
  STDMETHODIMP put_CaptureTimeout(LONG v) override {
    // 0 passes and means no limit; -1 is refused and the stored timeout stays as it was.
    if (v < 0) return fail(E_INVALIDARG, IID_ISigCtl2, u"put_CaptureTimeout: the timeout must be 0 (none) or more milliseconds");
    return write_setting(state_, &control_settings::capture_timeout, v);
  }

 private:
  // Each lock covers a single access, so two properties read one after the other may straddle
  // another thread's write. Do not call other objects or show windows while holding it.
  guarded_state<control_settings> state_;
};

}  // namespace

// The class is in an unnamed namespace, so code outside this file makes the control through this
// function.
HRESULT create_sig_ctl(REFIID iid, void **out) { return sig_ctl::create(iid, out); }

}  // namespace quillmere::components::signature
