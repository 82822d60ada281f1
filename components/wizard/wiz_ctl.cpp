// The pad itself: its font, its connection and size, Display and Reset,
// and the class's member table.
#include "wiz_ctl.h"

#include "../common/utf8.h"
#include "classes.h"

namespace quillmere::components::wizard {

namespace {
bool window_by_default();
}

wiz_ctl::wiz_ctl()
    : replay_(static_cast<IWizCtl *>(this), [this](const ink::stroke &s, uint32_t c) { pen_stroke(s, c); }),
      window_(static_cast<IWizCtl *>(this), [this](pad_input &&input) { window_input(std::move(input)); }) {
  state_.lock()->wizard_display = window_by_default() ? VARIANT_TRUE : VARIANT_FALSE;
  FONTDESC desc{sizeof(FONTDESC), const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(u"Sans")), {}, 400, 0,
                FALSE, FALSE, FALSE};
  desc.cySize.int64 = 12 * 10000;  // 12 points
  OleCreateFontIndirect(&desc, IID_IFont, font_.put_void());
}

std::span<const dispatch::member> wiz_ctl::members() {
  static constexpr dispatch::member table[] = {
      dispatch::property<&IWizCtl::get_BackColor, &IWizCtl::put_BackColor>(u"BackColor", 1),
      dispatch::property<&IWizCtl::get_ForeColor, &IWizCtl::put_ForeColor>(u"ForeColor", 3),
      dispatch::property<&IWizCtl::get_BorderStyle, &IWizCtl::put_BorderStyle>(u"BorderStyle", 5),
      dispatch::property<&IWizCtl::get_Enabled, &IWizCtl::put_Enabled, VT_BOOL>(u"Enabled", 7),
      dispatch::write_only<&IWizCtl::put_Licence>(u"Licence", 9),
      dispatch::method<&IWizCtl::get_PadConnected, VT_BOOL>(u"PadConnected", 10),
      dispatch::method<&IWizCtl::get_Version>(u"Version", 11),
      dispatch::method<&IWizCtl::AboutBox>(u"AboutBox", 12),
      dispatch::method<&IWizCtl::get_Font>(u"Font", 13),
      dispatch::method<&IWizCtl::get_InkingPad, VT_BOOL>(u"InkingPad", 14),
      dispatch::property<&IWizCtl::get_EnableWizardDisplay, &IWizCtl::put_EnableWizardDisplay, VT_BOOL>(u"EnableWizardDisplay", 15),
      dispatch::method<&IWizCtl::get_PadWidth>(u"PadWidth", 17),
      dispatch::method<&IWizCtl::get_PadHeight>(u"PadHeight", 19),
      dispatch::property<&IWizCtl::get_Zoom, &IWizCtl::put_Zoom>(u"Zoom", 21),
      dispatch::method<&IWizCtl::PadConnect, VT_BOOL>(u"PadConnect", 23),
      dispatch::method<&IWizCtl::PadDisconnect>(u"PadDisconnect", 24),
      dispatch::method<&IWizCtl::Reset>(u"Reset", 25),
      dispatch::method<&IWizCtl::AddObject>(u"AddObject", 26),
      dispatch::method<&IWizCtl::AddPrimitive>(u"AddPrimitive", 27),
      dispatch::method<&IWizCtl::GetObjectState>(u"GetObjectState", 28),
      dispatch::method<&IWizCtl::SetEventHandler>(u"SetEventHandler", 29),
      dispatch::method<&IWizCtl::Display>(u"Display", 30),
      dispatch::method<&IWizCtl::FireClick>(u"FireClick", 31),
      dispatch::method<&IWizCtl::GetProperty>(u"GetProperty", 32),
      dispatch::method<&IWizCtl::SetProperty, VT_BOOL>(u"SetProperty", 33),
      dispatch::named_property<&IWizCtl::GetProperty, &IWizCtl::SetProperty>(u"_EventHandle", 1000),
      dispatch::named_property<&IWizCtl::GetProperty, &IWizCtl::SetProperty>(u"_InEventHandler", 1001),
  };
  return table;
}

namespace {

constexpr char16_t settings_key[] = u"Software\\Quillmere\\Wizard";

// A REG_DWORD of the pad's settings within bounds, if there is one.
std::optional<LONG> registry_number(const char16_t *name, LONG lo, LONG hi) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(settings_key), reinterpret_cast<LPCWSTR>(name), RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (value < DWORD(lo) || value > DWORD(hi)) return std::nullopt;
  return static_cast<LONG>(value);
}

// "EnableWizardDisplay" (REG_DWORD, not 0: on) of the user's settings, else
// of the machine's; off without either.
bool window_by_default() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(root, reinterpret_cast<LPCWSTR>(settings_key), reinterpret_cast<LPCWSTR>(u"EnableWizardDisplay"),
                     RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS)
      return value != 0;
  }
  return false;
}

}  // namespace

// The size and resolution: the defaults, the registry's values, then what
// was written as named properties, which win.
STDMETHODIMP wiz_ctl::PadConnect(VARIANT_BOOL *connected) {
  if (!connected) return fail(E_POINTER, IID_IWizCtl, u"PadConnect: the out pointer is null");
  const auto width = registry_number(u"PadWidth", min_pad_side, max_pad_side);
  const auto height = registry_number(u"PadHeight", min_pad_side, max_pad_side);
  const auto resolution = registry_number(u"PadResolution", min_resolution, max_resolution);
  auto s = state_.lock();
  if (!s->connected) {
    s->pad.width = static_cast<uint32_t>(s->named_width.value_or(width.value_or(800)));
    s->pad.height = static_cast<uint32_t>(s->named_height.value_or(height.value_or(480)));
    s->pad.resolution = static_cast<uint32_t>(s->named_resolution.value_or(resolution.value_or(100)));
    s->connected = true;
  }
  *connected = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP wiz_ctl::PadDisconnect() {
  replay_.stop();
  auto s = state_.lock();
  s->connected = false;
  s->displayed = false;
  update_window(*s);
  return S_OK;
}

// A new screen: drawn, its events begin afresh, and the queued pen input
// is played to it.
STDMETHODIMP wiz_ctl::Display() {
  {
    auto s = state_.lock();
    if (!s->connected) return fail(E_FAIL, IID_IWizCtl, u"Display: no pad is connected");
    if (const std::string refused = draw_screen(s->screen, s->pad, s->shown); !refused.empty())
      return fail(E_OUTOFMEMORY, IID_IWizCtl, u"Display: " + utf16_of(refused));
    s->displayed = true;
    s->window_dismissed = false;
    update_window(*s);
  }
  event_.reset();
  if (!replay_.start()) return fail(E_FAIL, IID_IWizCtl, u"Display: the pen input's timer could not be started");
  return S_OK;
}

STDMETHODIMP wiz_ctl::Reset() {
  replay_.stop();
  replay_.discard();
  {
    auto s = state_.lock();
    s->screen.clear();
    s->displayed = false;
    update_window(*s);
  }
  event_.reset();
  return S_OK;
}

void wiz_ctl::update_window(pad_state &s) {
  if (!s.wizard_display || !s.displayed || s.window_dismissed) {
    window_.close();
    return;
  }
  if (window_.is_open()) {
    refresh_window(s);
    return;
  }
  // Without a display the setting is only kept; a display that refuses
  // the window is said in the debugger output.
  std::string error;
  if (!window_.open({s.pad.width, s.pad.height, s.zoom}, screen_copy(s.shown), error) && pad_window::display_exists())
    OutputDebugStringW(reinterpret_cast<LPCWSTR>(
        (u"QmWiz.WizCtl: the pad's window could not be opened: " + utf16_of(error) + u"\n").c_str()));
}

// What the person did in the window, on the control's thread: strokes take
// the pen's path, typing the keypad's; the window's end is an event, and
// ends a wait for the pad's events, since nothing more can come from it.
void wiz_ctl::window_input(pad_input &&input) {
  if (auto *stroke = std::get_if<pad_stroke>(&input)) {
    {
      auto s = state_.lock();
      window_.handled(stroke->number);  // the next picture holds this stroke
    }
    pen_stroke(stroke->stroke, stroke->channels);
  } else if (auto *typing = std::get_if<pad_typing>(&input)) {
    variant keys;
    V_VT(keys.get()) = VT_BSTR;
    V_BSTR(keys.get()) = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(typing->text.data()),
                                           static_cast<UINT>(typing->text.size()));
    if (!V_BSTR(keys.get()) || FAILED(type_keys(*keys.get())))
      SetErrorInfo(0, nullptr);  // no field to type into: the keys are lost, as on a pad
  } else {
    const auto end = std::get<pad_window_end>(input);
    {
      auto s = state_.lock();
      s->window_dismissed = true;
      window_.close();
    }
    pending_event e;
    e.fire = true;
    e.id = pad_window_event_id;
    e.value = static_cast<LONG>(end);
    deliver(e);
    SetEvent(event_.handle());
  }
}

HRESULT create_wiz_ctl(REFIID iid, void **out) { return wiz_ctl::create(iid, out); }

}  // namespace quillmere::components::wizard
