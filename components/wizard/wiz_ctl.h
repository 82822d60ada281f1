// The WizCtl class: the virtual pad. It keeps the pad's connection and
// settings, the screen being built and the one displayed, and plays queued
// pen input and keypad input to it; a click, a toggled check box, typing
// and each finished stroke in a signature box become pad events for the
// sink; on a display the screen shows in the pad's window, where a person's
// pointer and keys are the pen and the keypad. The rooms do the work:
// pad_screen (the objects), object_build (AddObject's arguments),
// screen_render (drawing), pen_replay (the pen), pad_window (the window),
// signature_box (signature data) and wiz_events (the event protocol).
// Its operations live in wiz_ctl.cpp (the pad and its settings),
// wiz_ctl_screen.cpp (objects, clicks, pen and keys) and
// wiz_ctl_properties.cpp (the named properties).
#pragma once
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "../common/automation_object.h"
#include "../common/guarded_state.h"
#include "../common/utf8.h"
#include "../desktop/about_box.h"
#include "object_build.h"
#include "pad_screen.h"
#include "pad_window.h"
#include "pen_replay.h"
#include "quillmere/com/wizctl.h"
#include "screen_render.h"
#include "wiz_events.h"

namespace quillmere::components::wizard {

using namespace QmWizCOMLib;

inline constexpr char16_t product_version[] = u"1.0.0";
// The pad event of the pad's window gone (VT_I4 pad_window_end: 1 closed by
// the person, 2 the display lost).
inline constexpr char16_t pad_window_event_id[] = u"_PadWindowClosed";
inline constexpr LONG min_pad_side = 64, max_pad_side = 4096;     // pixels
inline constexpr LONG min_resolution = 50, max_resolution = 2000;  // pixels per inch

struct pad_state {
  LONG back_color = 0xFFFFFF;
  LONG fore_color = 0x000000;
  LONG border_style = 0;
  VARIANT_BOOL enabled = VARIANT_TRUE;
  std::u16string licence;
  bool connected = false;
  pad_geometry pad;
  std::optional<LONG> named_width, named_height, named_resolution;  // written as named properties
  bool inking = true;
  FLOAT zoom = 1.0f;
  VARIANT_BOOL wizard_display = VARIANT_FALSE;  // the registry's default until set
  bool window_dismissed = false;  // the person closed the window (or the display went): shut until the next Display
  pad_screen screen;
  drawn_screen shown;  // the displayed screen and what was drawn on it since
  bool displayed = false;  // a screen is up for pen input
  com_ptr<IDispatch> signature_hash, signature_key;
};

// A pad event to deliver once the state is let go.
struct pending_event {
  bool fire = false;
  std::u16string id;
  std::optional<LONG> value;  // VT_I4, or VT_EMPTY without one
};

class wiz_ctl final : public automation_object<wiz_ctl, IWizCtl> {
 public:
  static constexpr std::u16string_view source = u"QmWiz.WizCtl";

  wiz_ctl();

  static std::span<const dispatch::member> members();

  // IWizCtl: plain settings
  STDMETHODIMP get_BackColor(LONG *v) override { return read_setting(state_, &pad_state::back_color, v, IID_IWizCtl, u"get_BackColor"); }
  STDMETHODIMP put_BackColor(LONG v) override { return write_setting(state_, &pad_state::back_color, v); }
  STDMETHODIMP get_ForeColor(LONG *v) override { return read_setting(state_, &pad_state::fore_color, v, IID_IWizCtl, u"get_ForeColor"); }
  STDMETHODIMP put_ForeColor(LONG v) override { return write_setting(state_, &pad_state::fore_color, v); }
  STDMETHODIMP get_BorderStyle(LONG *v) override {
    return read_setting(state_, &pad_state::border_style, v, IID_IWizCtl, u"get_BorderStyle");
  }
  STDMETHODIMP put_BorderStyle(LONG v) override { return write_setting(state_, &pad_state::border_style, v); }
  STDMETHODIMP get_Enabled(VARIANT_BOOL *v) override { return read_setting(state_, &pad_state::enabled, v, IID_IWizCtl, u"get_Enabled"); }
  STDMETHODIMP put_Enabled(VARIANT_BOOL v) override {
    return write_setting(state_, &pad_state::enabled, v ? VARIANT_TRUE : VARIANT_FALSE);
  }
  STDMETHODIMP put_Licence(BSTR v) override { return write_setting(state_, &pad_state::licence, text_of(v)); }
  STDMETHODIMP get_PadConnected(VARIANT_BOOL *v) override {
    if (!v) return fail(E_POINTER, IID_IWizCtl, u"get_PadConnected: the out pointer is null");
    *v = state_.lock()->connected ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_Version(BSTR *v) override {
    if (!v) return fail(E_POINTER, IID_IWizCtl, u"get_Version: the out pointer is null");
    *v = SysAllocString(reinterpret_cast<const OLECHAR *>(product_version));
    return *v ? S_OK : fail(E_OUTOFMEMORY, IID_IWizCtl, u"get_Version: out of memory");
  }
  // On a display a box, shown until it is closed; without one the product
  // and version go to the debugger output.
  STDMETHODIMP AboutBox() override {
    std::string error;
    if (desktop::show_about_box({"Quillmere wizard control", utf8_of(product_version)}, 0, error)) return S_OK;
    OutputDebugStringW(reinterpret_cast<LPCWSTR>(
        (std::u16string(u"QmWiz.WizCtl: Quillmere wizard control ") + product_version + u"\n").c_str()));
    return S_OK;
  }
  STDMETHODIMP get_Font(IDispatch **font) override {
    if (!font) return fail(E_POINTER, IID_IWizCtl, u"get_Font: the out pointer is null");
    *font = nullptr;
    if (!font_) return fail(E_OUTOFMEMORY, IID_IWizCtl, u"get_Font: the control has no font");
    return font_->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(font));
  }
  STDMETHODIMP get_InkingPad(VARIANT_BOOL *v) override {
    if (!v) return fail(E_POINTER, IID_IWizCtl, u"get_InkingPad: the out pointer is null");
    *v = state_.lock()->inking ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_EnableWizardDisplay(VARIANT_BOOL *v) override {
    return read_setting(state_, &pad_state::wizard_display, v, IID_IWizCtl, u"get_EnableWizardDisplay");
  }
  // On a display, the pad's screen in a window while a screen is displayed.
  STDMETHODIMP put_EnableWizardDisplay(VARIANT_BOOL v) override {
    auto s = state_.lock();
    s->wizard_display = v ? VARIANT_TRUE : VARIANT_FALSE;
    if (v) s->window_dismissed = false;
    update_window(*s);
    return S_OK;
  }
  STDMETHODIMP get_PadWidth(LONG *v) override {
    if (!v) return fail(E_POINTER, IID_IWizCtl, u"get_PadWidth: the out pointer is null");
    *v = static_cast<LONG>(state_.lock()->pad.width);
    return S_OK;
  }
  QM_RESERVED(IWizCtl, Reserved18)
  STDMETHODIMP get_PadHeight(LONG *v) override {
    if (!v) return fail(E_POINTER, IID_IWizCtl, u"get_PadHeight: the out pointer is null");
    *v = static_cast<LONG>(state_.lock()->pad.height);
    return S_OK;
  }
  QM_RESERVED(IWizCtl, Reserved20)
  STDMETHODIMP get_Zoom(FLOAT *v) override { return read_setting(state_, &pad_state::zoom, v, IID_IWizCtl, u"get_Zoom"); }
  STDMETHODIMP put_Zoom(FLOAT v) override {
    if (!std::isfinite(v) || v < 0.1f || v > 10.0f)
      return fail(E_INVALIDARG, IID_IWizCtl, u"put_Zoom: the zoom must be 0.1 to 10");
    return write_setting(state_, &pad_state::zoom, v);
  }

  // IWizCtl: the pad
  STDMETHODIMP PadConnect(VARIANT_BOOL *connected) override;
  STDMETHODIMP PadDisconnect() override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP AddObject(LONG type, BSTR id, VARIANT value1, VARIANT value2, VARIANT value3, VARIANT value4) override;
  STDMETHODIMP AddPrimitive(LONG type, VARIANT x1, VARIANT y1, VARIANT x2, VARIANT y2, VARIANT width,
                            VARIANT options) override;
  STDMETHODIMP GetObjectState(BSTR id, VARIANT *state) override;
  STDMETHODIMP SetEventHandler(IDispatch *sink) override {
    sink_.attach(sink);
    return S_OK;
  }
  STDMETHODIMP Display() override;
  STDMETHODIMP FireClick(BSTR id) override;
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override;
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override;

 private:
  HRESULT failed(HRESULT hr, std::u16string_view operation, const binding_outcome &why) {
    if (why.what.empty()) return hr;
    return fail(hr, IID_IWizCtl, std::u16string(operation) + u": " + why.what);
  }
  text_style control_font();
  // What a click on the object does, decided under the lock; the event is
  // fired by the caller once the lock is let go.
  pending_event click(pad_state &s, screen_object &o);
  void deliver(const pending_event &e) {
    if (!e.fire) return;
    VARIANT value;
    VariantInit(&value);
    if (e.value) {
      V_VT(&value) = VT_I4;
      V_I4(&value) = *e.value;
    }
    sink_.fire(static_cast<IWizCtl *>(this), e.id, value);
  }
  void pen_stroke(const ink::stroke &stroke, uint32_t channels);
  HRESULT type_keys(const VARIANT &value);
  HRESULT set_pad_number(BSTR name, const VARIANT &value, std::optional<LONG> pad_state::*field, LONG lo, LONG hi,
                         const char16_t *unit);
  HRESULT get_image(VARIANT *value, bool zoomed);
  // The pad's window as the state wants it: open (showing the screen) while
  // enabled with a screen displayed, else closed. State locked.
  void update_window(pad_state &s);
  // The screen changed: the open window shows it. State locked.
  void refresh_window(pad_state &s) {
    if (window_.is_open()) window_.show(screen_copy(s.shown));
  }
  void window_input(pad_input &&input);

  guarded_state<pad_state> state_;
  com_ptr<IFont> font_;
  wizard_event event_;
  event_sink sink_;
  pen_replay replay_;
  pad_window window_;  // under state_'s lock; closed first when the control goes
};

}  // namespace quillmere::components::wizard
