// WizCtl's named properties: the event protocol ("_EventHandle",
// "_InEventHandler"), the pad's size and resolution, inking, the screen's
// images, pen and keypad input, the signature binding's Hash and Key; every
// other name is one of the class's members.
#include <cstring>
#include <utility>

#include "../common/utf8.h"
#include "quillmere/com/hash.h"
#include "quillmere/com/key.h"
#include "wiz_ctl.h"

namespace quillmere::components::wizard {

namespace {

// Upper bound for "PenInputInterval" in SetProperty, which spells the same 1000 out in its refusal
// text, so the two must change together.
constexpr LONG max_pen_interval = 1000;  // milliseconds

// The length comes from SysStringLen and not from a terminator, so embedded nulls are kept; a null
// BSTR gives an empty string.
std::u16string name_text(BSTR name) {
  return {name ? reinterpret_cast<const char16_t *>(name) : u"", name ? SysStringLen(name) : 0};
}

// The caller must have initialised out to VT_EMPTY, because empty text leaves it untouched and
// still succeeds. The type is set only once the copy exists, so a failed allocation leaves out
// empty too.
HRESULT put_text(VARIANT *out, std::u16string_view text) {
  if (text.empty()) return S_OK;  // VT_EMPTY
  BSTR copy = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), static_cast<UINT>(text.size()));
  if (!copy) return E_OUTOFMEMORY;
  V_VT(out) = VT_BSTR;
  V_BSTR(out) = copy;
  return S_OK;
}

}  // namespace

HRESULT wiz_ctl::get_image(VARIANT *value, bool zoomed) {
  std::vector<uint8_t> png;
  std::string error;
  {
    // The PNG is made under the lock because pen strokes, clicks and typing draw on the same shown
    // screen. The array is built after the lock is let go, from the private copy in png.
    auto s = state_.lock();
    if (!s->shown) return S_OK;  // VT_EMPTY: nothing displayed yet
    png = screen_png(s->shown, zoomed ? s->zoom : 1.0, error);
  }
  // An empty result is the sign of failure, with the reason in error. Past this point there is at
  // least one byte to copy.
  if (png.empty()) return fail(E_OUTOFMEMORY, IID_IWizCtl, u"GetProperty: " + utf16_of(error));
  SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(png.size()));
  void *target = nullptr;
  // The array may have been created even though access to it failed, so it is destroyed here; it
  // passes to the caller only when value is filled at the end.
  if (!array || FAILED(SafeArrayAccessData(array, &target))) {
    if (array) SafeArrayDestroy(array);
    return fail(E_OUTOFMEMORY, IID_IWizCtl, u"GetProperty: out of memory");
  }
  std::memcpy(target, png.data(), png.size());
  // Access must end before the array is handed over, since a locked SAFEARRAY cannot be destroyed
  // by its new owner.
  SafeArrayUnaccessData(array);
  V_VT(value) = VT_ARRAY | VT_UI1;
  V_ARRAY(value) = array;
  return S_OK;
}

// Serves the three pad numbers, with field choosing the member to write. Conversion and range are
// checked before the lock is taken: a "PadWidth" of 5000 fails against 64 to 4096 and changes
// nothing.
HRESULT wiz_ctl::set_pad_number(BSTR name, const VARIANT &value, std::optional<LONG> pad_state::*field, LONG lo,
                                LONG hi, const char16_t *unit) {
  const std::u16string n = name_text(name);
  variant v;
  if (FAILED(dispatch::coerce(value, VT_I4, *v.get())))
    return fail(DISP_E_TYPEMISMATCH, IID_IWizCtl, u"SetProperty: \"" + n + u"\" takes a number (VT_I4)");
  const LONG number = V_I4(v.get());
  if (number < lo || number > hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi) + " ";
    return fail(E_INVALIDARG, IID_IWizCtl,
                u"SetProperty: \"" + n + u"\" must be " + utf16_of(range) + unit);
  }
  auto s = state_.lock();
  // PadConnect settles the size only on the step from unconnected to connected, so a later write
  // would not go through it. The test and the writes share one lock, so no connect can come
  // between them.
  if (s->connected)
    return fail(E_FAIL, IID_IWizCtl, u"SetProperty: \"" + n + u"\" is written while no pad is connected");
  (*s).*field = number;
  // The number is kept twice. The named value outranks the registry and the default at PadConnect,
  // while the copy in pad lets GetProperty and AddObject use it before any connect. With 1024
  // written and 800 in the registry, the pad connects at 1024.
  if (field == &pad_state::named_width) s->pad.width = static_cast<uint32_t>(number);
  if (field == &pad_state::named_height) s->pad.height = static_cast<uint32_t>(number);
  if (field == &pad_state::named_resolution) s->pad.resolution = static_cast<uint32_t>(number);
  return S_OK;
}

// Since value starts as VT_EMPTY, a branch may return S_OK without filling it to say there is
// nothing to give. Names with their own handling are tested first; the rest fall through to the
// member lookup.
STDMETHODIMP wiz_ctl::GetProperty(BSTR name, VARIANT *value) {
  if (!value) return fail(E_POINTER, IID_IWizCtl, u"GetProperty: the out pointer is null");
  VariantInit(value);
  if (is_name(name, u"_EventHandle")) {
    V_VT(value) = VT_UI8;
    V_UI8(value) = reinterpret_cast<ULONGLONG>(event_.handle());
    return S_OK;
  }
  if (is_name(name, u"_InEventHandler")) {
    V_VT(value) = VT_BOOL;
    V_BOOL(value) = sink_.in_handler() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (is_name(name, u"PadWidth") || is_name(name, u"PadHeight") || is_name(name, u"PadResolution")) {
    auto s = state_.lock();
    V_VT(value) = VT_I4;
    V_I4(value) = static_cast<LONG>(is_name(name, u"PadWidth")    ? s->pad.width
                                    : is_name(name, u"PadHeight") ? s->pad.height
                                                                  : s->pad.resolution);
    return S_OK;
  }
  if (is_name(name, u"InkingPad")) {
    V_VT(value) = VT_BOOL;
    V_BOOL(value) = state_.lock()->inking ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (is_name(name, u"PadWindow")) {
    // VT_I4, which the library hands to Java (it has no conversion of VT_BOOL).
    auto s = state_.lock();
    // The lock is held although no field of the state is read, because window_ is guarded by it as
    // well.
    V_VT(value) = VT_I4;
    V_I4(value) = window_.is_open() ? 1 : 0;
    return S_OK;
  }
  if (is_name(name, u"ScreenImage")) return get_image(value, false);
  if (is_name(name, u"DisplayImage")) return get_image(value, true);
  if (is_name(name, u"PenInput")) {
    return SUCCEEDED(put_text(value, replay_.pending_document()))
               ? S_OK
               : fail(E_OUTOFMEMORY, IID_IWizCtl, u"GetProperty: out of memory");
  }
  if (is_name(name, u"PenInputInterval")) {
    V_VT(value) = VT_I4;
    V_I4(value) = static_cast<LONG>(replay_.interval());
    return S_OK;
  }
  if (is_name(name, u"SignatureHash") || is_name(name, u"SignatureKey")) {
    com_ptr<IDispatch> held;
    {
      auto s = state_.lock();
      // Copying the pointer takes a reference of its own, so the object stays alive after the lock
      // is let go; detach then passes that reference to the caller.
      held = is_name(name, u"SignatureHash") ? s->signature_hash : s->signature_key;
    }
    if (held) {
      V_VT(value) = VT_DISPATCH;
      V_DISPATCH(value) = held.detach();
    }
    return S_OK;
  }
  if (is_name(name, u"KeypadInput"))
    return fail(DISP_E_MEMBERNOTFOUND, IID_IWizCtl, u"GetProperty: the property \"KeypadInput\" cannot be read");
  return get_member_property(IID_IWizCtl, name, value);
}

// Sets done to false first and to true only at the very end, so every failing path reports false.
// Branches either return their own error or leave it in hr for the common check below.
STDMETHODIMP wiz_ctl::SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) {
  if (done) *done = VARIANT_FALSE;
  const VARIANT &v = dispatch::unwrap(value);
  HRESULT hr = S_OK;
  if (is_name(name, u"_EventHandle") || is_name(name, u"_InEventHandler") || is_name(name, u"ScreenImage") ||
      is_name(name, u"DisplayImage") || is_name(name, u"PadWindow")) {
    return fail(DISP_E_MEMBERNOTFOUND, IID_IWizCtl,
                u"SetProperty: the property \"" + name_text(name) + u"\" cannot be written");
  } else if (is_name(name, u"PadWidth")) {
    // The constants passed here are also the bounds PadConnect applies to the registry's values,
    // so both sources obey the same limits.
    hr = set_pad_number(name, v, &pad_state::named_width, min_pad_side, max_pad_side, u"pixels");
  } else if (is_name(name, u"PadHeight")) {
    hr = set_pad_number(name, v, &pad_state::named_height, min_pad_side, max_pad_side, u"pixels");
  } else if (is_name(name, u"PadResolution")) {
    hr = set_pad_number(name, v, &pad_state::named_resolution, min_resolution, max_resolution, u"pixels per inch");
  } else if (is_name(name, u"InkingPad")) {
    variant b;
    if (FAILED(dispatch::coerce(v, VT_BOOL, *b.get())))
      return fail(DISP_E_TYPEMISMATCH, IID_IWizCtl, u"SetProperty: \"InkingPad\" takes a boolean");
    // Read afresh for each stroke by pen_stroke, so the change affects later strokes and leaves
    // ink already drawn.
    state_.lock()->inking = V_BOOL(b.get()) != VARIANT_FALSE;
  } else if (is_name(name, u"PenInput")) {
    std::u16string text;
    if (!is_nothing(v)) {
      variant t;
      if (FAILED(dispatch::coerce(v, VT_BSTR, *t.get())))
        return fail(DISP_E_TYPEMISMATCH, IID_IWizCtl, u"SetProperty: \"PenInput\" takes InkML text");
      text = text_of(V_BSTR(t.get()));
    }
    // An empty string means the document was accepted; otherwise it holds the reason.
    const std::string refused = replay_.set_document(text);
    if (!refused.empty())
      return fail(E_INVALIDARG, IID_IWizCtl, u"SetProperty: \"PenInput\" is not InkML: " + utf16_of(refused));
    // With a screen up, playing starts at once; without one the document waits for Display, which
    // starts it.
    if (state_.lock()->displayed && !replay_.start())
      return fail(E_FAIL, IID_IWizCtl, u"SetProperty: the pen input's timer could not be started");
  } else if (is_name(name, u"PenInputInterval")) {
    variant n;
    if (FAILED(dispatch::coerce(v, VT_I4, *n.get())))
      return fail(DISP_E_TYPEMISMATCH, IID_IWizCtl, u"SetProperty: \"PenInputInterval\" takes milliseconds (VT_I4)");
    // The sign is checked before the cast below, as -1 would turn into 4294967295 as a UINT.
    if (V_I4(n.get()) < 0 || V_I4(n.get()) > max_pen_interval)
      return fail(E_INVALIDARG, IID_IWizCtl, u"SetProperty: \"PenInputInterval\" must be 0 to 1000 milliseconds");
    replay_.set_interval(static_cast<UINT>(V_I4(n.get())));
  } else if (is_name(name, u"KeypadInput")) {
    // Called without the lock, because type_keys takes it itself and calls out to the input object
    // in between.
    hr = type_keys(v);
  } else if (is_name(name, u"SignatureHash") || is_name(name, u"SignatureKey")) {
    const bool for_hash = is_name(name, u"SignatureHash");
    com_ptr<IDispatch> incoming;
    // Nothing, or a null object, leaves incoming empty, so the swap below clears the setting.
    if (!is_nothing(v) && !(V_VT(&v) == VT_DISPATCH && !V_DISPATCH(&v))) {
      com_ptr<IUnknown> check;
      const IID &wanted = for_hash ? QmSigCOMLib::IID_IHash : QmSigCOMLib::IID_IKey;
      // The type is tested first because V_DISPATCH means something only for VT_DISPATCH. The
      // queried interface serves just as a check and is released; the IDispatch pointer is what is
      // kept.
      if (V_VT(&v) != VT_DISPATCH || FAILED(V_DISPATCH(&v)->QueryInterface(wanted, check.put_void())))
        return fail(DISP_E_TYPEMISMATCH, IID_IWizCtl,
                    for_hash ? u"SetProperty: \"SignatureHash\" takes a Hash object"
                             : u"SetProperty: \"SignatureKey\" takes a Key object");
      // The caller's VARIANT keeps its own reference, so one is added for adopt to take over.
      V_DISPATCH(&v)->AddRef();
      incoming = com_ptr<IDispatch>::adopt(V_DISPATCH(&v));
    }
    {
      auto s = state_.lock();
      // The conditional yields the member itself, not a copy, so the swap stores the new object
      // and leaves the old one in incoming.
      std::swap(for_hash ? s->signature_hash : s->signature_key, incoming);
    }
    // The one held before is released here, outside the lock.
  } else {
    // Passes the argument as it came, not the unwrapped v used by the other branches.
    hr = set_member_property(IID_IWizCtl, name, value);
  }
  if (FAILED(hr)) return hr;
  if (done) *done = VARIANT_TRUE;
  return S_OK;
}

}  // namespace quillmere::components::wizard
