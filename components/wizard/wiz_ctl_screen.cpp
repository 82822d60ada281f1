// The screen's objects and what happens to them: adding objects and
// primitives, reading an object's state, clicks (FireClick and taps of the
// pen), the pen's strokes and keypad input. Work on the state is done under
// its lock; calls out of the control (the options, the input object, the
// Hash and the Key, the sink) are made without it.
#include <cstring>
#include <utility>

#include "../common/utf8.h"
#include "signature_box.h"
#include "wiz_ctl.h"

namespace quillmere::components::wizard {

namespace {

std::u16string quoted(BSTR id) {
  std::u16string q(1, u'"');
  if (id) q.append(reinterpret_cast<const char16_t *>(id), SysStringLen(id));
  q.push_back(u'"');
  return q;
}

bool put_bytes(VARIANT *out, const std::vector<uint8_t> &bytes) {
  SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return false;
  void *target = nullptr;
  if (FAILED(SafeArrayAccessData(array, &target))) {
    SafeArrayDestroy(array);
    return false;
  }
  if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  V_VT(out) = VT_ARRAY | VT_UI1;
  V_ARRAY(out) = array;
  return true;
}

// A VT_DISPATCH view of a held object, or VT_EMPTY; the holder keeps it alive.
VARIANT dispatch_view(const com_ptr<IDispatch> &held) {
  VARIANT v;
  VariantInit(&v);
  if (held) {
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = held.get();
  }
  return v;
}

}  // namespace

// The control's font as text objects take it when they are added.
text_style wiz_ctl::control_font() {
  text_style style;
  if (!font_) return style;
  bstr name;
  if (SUCCEEDED(font_->get_Name(name.put())) && name.get() && SysStringLen(name.get()))
    style.font_name = std::u16string(name.view());
  CY size{};
  if (SUCCEEDED(font_->get_Size(&size)) && size.int64 > 0) style.size_points = double(size.int64) / 10000.0;
  BOOL bold = FALSE;
  if (SUCCEEDED(font_->get_Bold(&bold))) style.bold = bold != FALSE;
  return style;
}

STDMETHODIMP wiz_ctl::AddObject(LONG type, BSTR id, VARIANT value1, VARIANT value2, VARIANT value3, VARIANT value4) {
  const uint32_t resolution = state_.lock()->pad.resolution;
  built_object built = build_object(type, value1, value2, value3, value4, control_font(), resolution);
  if (!built.failure) return failed(built.failure.hr, u"AddObject", built.failure);
  built.object.id = text_of(id);
  if (built.object.id.size() > 1024) return fail(E_INVALIDARG, IID_IWizCtl, u"AddObject: the id is longer than 1,024 characters");
  auto s = state_.lock();
  if (s->screen.find(built.object.id))
    return fail(E_INVALIDARG, IID_IWizCtl, u"AddObject: an object with id " + quoted(id) + u" exists");
  if (s->screen.objects().size() >= max_screen_objects)
    return fail(E_INVALIDARG, IID_IWizCtl, u"AddObject: too many objects");
  s->screen.objects().push_back(std::move(built.object));
  return S_OK;
}

STDMETHODIMP wiz_ctl::AddPrimitive(LONG type, VARIANT x1, VARIANT y1, VARIANT x2, VARIANT y2, VARIANT width,
                                   VARIANT options) {
  built_primitive built = build_primitive(type, x1, y1, x2, y2, width, options);
  if (!built.failure) return failed(built.failure.hr, u"AddPrimitive", built.failure);
  auto s = state_.lock();
  if (s->screen.primitives().size() >= max_screen_primitives)
    return fail(E_INVALIDARG, IID_IWizCtl, u"AddPrimitive: too many primitives");
  s->screen.primitives().push_back(built.primitive);
  return S_OK;
}

STDMETHODIMP wiz_ctl::GetObjectState(BSTR id, VARIANT *state) {
  if (!state) return fail(E_POINTER, IID_IWizCtl, u"GetObjectState: the out pointer is null");
  VariantInit(state);
  screen_object box;  // a copy of a signature box, made into data without the lock
  com_ptr<IDispatch> hash, key;
  uint32_t resolution = 0;
  {
    auto s = state_.lock();
    screen_object *o = s->screen.find(text_of(id));
    if (!o) return fail(E_INVALIDARG, IID_IWizCtl, u"GetObjectState: no object with id " + quoted(id));
    switch (o->kind) {
      case object_kind::check_box:
        V_VT(state) = VT_I4;
        V_I4(state) = o->checked ? 1 : 0;
        return S_OK;
      case object_kind::text:
        V_VT(state) = VT_BSTR;
        V_BSTR(state) = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(o->text.data()), UINT(o->text.size()));
        if (!V_BSTR(state)) {
          V_VT(state) = VT_EMPTY;
          return fail(E_OUTOFMEMORY, IID_IWizCtl, u"GetObjectState: out of memory");
        }
        return S_OK;
      case object_kind::input_field:
        V_VT(state) = VT_I4;
        V_I4(state) = o->typed_count;
        return S_OK;
      case object_kind::signature_box:
        if (o->strokes.strokes.empty()) return S_OK;  // nothing written
        box.kind = o->kind;
        box.width = o->width, box.height = o->height;
        box.text = o->text, box.why = o->why;
        box.strokes = o->strokes;
        box.last_stroke_ms = o->last_stroke_ms;
        hash = s->signature_hash, key = s->signature_key;
        resolution = s->pad.resolution;
        break;
      default: return S_OK;  // buttons and images have no state
    }
  }
  const signature_data_result data = box_signature_data(box, resolution, dispatch_view(hash), dispatch_view(key));
  if (!data.failure) return failed(data.failure.hr, u"GetObjectState", data.failure);
  if (!put_bytes(state, data.bytes)) return fail(E_OUTOFMEMORY, IID_IWizCtl, u"GetObjectState: out of memory");
  return S_OK;
}

pending_event wiz_ctl::click(pad_state &s, screen_object &o) {
  pending_event e;
  switch (o.kind) {
    case object_kind::button:
      e.fire = true;
      break;
    case object_kind::check_box:
      o.checked = !o.checked;
      if (s.displayed && s.shown) {
        redraw_object(s.shown, o, s.pad.resolution);
        refresh_window(s);
      }
      e.fire = true;
      e.value = o.checked ? 1 : 0;
      break;
    case object_kind::input_field: s.screen.focus(o); break;  // the keypad's focus, no event
    default: break;
  }
  e.id = o.id;
  return e;
}

STDMETHODIMP wiz_ctl::FireClick(BSTR id) {
  pending_event e;
  {
    auto s = state_.lock();
    screen_object *o = s->screen.find(text_of(id));
    if (!o) return fail(E_INVALIDARG, IID_IWizCtl, u"FireClick: no object with id " + quoted(id));
    if (!o->clickable()) return fail(E_INVALIDARG, IID_IWizCtl, u"FireClick: object " + quoted(id) + u" cannot be clicked");
    e = click(*s, *o);
  }
  deliver(e);
  return S_OK;
}

// One replayed stroke: a signature box's ink, a tap on what can be
// clicked, or ink on the screen only.
void wiz_ctl::pen_stroke(const ink::stroke &stroke, uint32_t channels) {
  pending_event e;
  {
    auto s = state_.lock();
    if (!s->displayed || stroke.points.empty()) return;
    const ink::pen_point &start = stroke.points.front();
    const bool draw = s->inking && s->shown;
    if (screen_object *box = s->screen.topmost_at(start.x, start.y, [](const screen_object &o) {
          return o.kind == object_kind::signature_box;
        })) {
      add_box_stroke(*box, stroke, channels);
      if (draw) draw_ink(s->shown, stroke, channels, 0, 0, box->look.ink_color);
      e.fire = true;
      e.id = box->id;
      e.value = static_cast<LONG>(box->strokes.strokes.size());
    } else if (screen_object *target = is_tap(stroke) ? s->screen.topmost_at(start.x, start.y, [](const screen_object &o) {
                                         return o.clickable();
                                       })
                                                        : nullptr) {
      e = click(*s, *target);  // a press, not writing: not inked
    } else if (draw) {
      draw_ink(s->shown, stroke, channels, 0, 0, 0x1A237E);
    }
    refresh_window(*s);  // also when nothing was drawn: the window's own stroke goes
  }
  deliver(e);
}

// Keypad input into the focused field: counted here (MaxLength honoured,
// "\b" deletes one), handed to the input object through its own "_Typed".
HRESULT wiz_ctl::type_keys(const VARIANT &value) {
  variant text;
  if (FAILED(dispatch::coerce(value, VT_BSTR, *text.get())))
    return fail(DISP_E_TYPEMISMATCH, IID_IWizCtl, u"SetProperty: \"KeypadInput\" takes a text");
  const std::u16string keys = text_of(V_BSTR(text.get()));
  if (keys.size() > 65535) return fail(E_INVALIDARG, IID_IWizCtl, u"KeypadInput: the text is longer than 65,535 characters");
  com_ptr<IInputObj> input;
  {
    auto s = state_.lock();
    screen_object *field = s->screen.keypad_target();
    if (!field) return fail(E_FAIL, IID_IWizCtl, u"KeypadInput: no input field on the screen");
    input = field->input;
  }
  LONG max_length = 0;
  {
    bstr name(u"MaxLength");
    variant limit, as_long;
    const HRESULT hr = input->GetProperty(name.get(), limit.get());
    if (SUCCEEDED(hr) && SUCCEEDED(dispatch::coerce(*limit.get(), VT_I4, *as_long.get()))) max_length = V_I4(as_long.get());
    else if (hr == E_NOTIMPL || hr == DISP_E_UNKNOWNNAME) SetErrorInfo(0, nullptr);  // no limit known
    else if (FAILED(hr)) return hr;
  }
  {
    bstr name(u"_Typed");
    VARIANT_BOOL done = VARIANT_FALSE;
    if (HRESULT hr = input->SetProperty(name.get(), *text.get(), &done); FAILED(hr)) return hr;
  }
  pending_event e;
  {
    auto s = state_.lock();
    screen_object *field = s->screen.keypad_target();
    if (!field || field->input.get() != input.get()) return S_OK;  // the screen changed meanwhile
    for (char16_t c : keys) {
      if (c == u'\b') {
        if (field->typed_count > 0) --field->typed_count;
        if (!field->typed.empty()) field->typed.pop_back();
      } else if (max_length <= 0 || field->typed_count < max_length) {
        ++field->typed_count;
        if (!field->look.password) field->typed.push_back(c);  // a password's characters are not kept
      }
    }
    if (s->displayed && s->shown) {
      redraw_object(s->shown, *field, s->pad.resolution);
      refresh_window(*s);
    }
    e.fire = true;
    e.id = field->id;
    e.value = field->typed_count;
  }
  deliver(e);
  return S_OK;
}

}  // namespace quillmere::components::wizard
