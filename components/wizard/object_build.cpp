/*
 * Checks the loosely typed values a caller passes for a screen object or primitive and turns them
 * into plain structs. Each value goes through a small converter that answers a binding_outcome,
 * which tests false on failure, so the builders chain the calls and return at the first refusal
 * with its HRESULT and wording. An object takes its position, options and content first, then its
 * look, and its size last, because the measured sizes depend on the final font. When failure is
 * set, the struct beside it may be half filled and must not be used.
 */
#include "object_build.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "../common/bstr.h"
#include "../common/dispatch.h"
#include "../common/utf8.h"
#include "decode.h"
#include "render.h"
#include "quillmere/com/object_options.h"
#include "screen_render.h"
#include "signature_data.h"

namespace quillmere::components::wizard {

using namespace QmWizCOMLib;

namespace {

constexpr int32_t max_coordinate = 32767;  // pixels either side of the origin
constexpr int32_t max_side = 4096;
constexpr size_t max_image_bytes = 16u << 20;

binding_outcome refused(HRESULT hr, std::u16string what) { return {hr, std::move(what)}; }

std::u16string number_text(LONG n) {
  const std::string digits = std::to_string(n);
  return {digits.begin(), digits.end()};
}

// Each failed conversion, a number too big for 32 bits included, comes back as
// DISP_E_TYPEMISMATCH, and out is written only on success.
HRESULT to_long(const VARIANT &value, LONG &out) {
  variant v;
  if (FAILED(dispatch::coerce(value, VT_I4, *v.get()))) return DISP_E_TYPEMISMATCH;
  out = V_I4(v.get());
  return S_OK;
}

binding_outcome coordinate(const VARIANT &value, const char16_t *name, int32_t &out) {
  LONG n = 0;
  if (FAILED(to_long(value, n))) return refused(DISP_E_TYPEMISMATCH, std::u16string(name) + u" must be a number");
  // The range is symmetric, so -32,768 is refused although it fits 16 bits.
  if (n < -max_coordinate || n > max_coordinate)
    return refused(E_INVALIDARG, std::u16string(name) + u" must be -32,767 to 32,767 pixels");
  out = n;
  return {};
}

binding_outcome text_of(const VARIANT &value, const char16_t *what, std::u16string &out) {
  const VARIANT &v = dispatch::unwrap(value);
  // A missing value is no error: out stays as it was, which for a new object is an empty text.
  if (is_nothing(v)) return {};
  variant text;
  if (FAILED(dispatch::coerce(v, VT_BSTR, *text.get())))
    return refused(DISP_E_TYPEMISMATCH, std::u16string(what) + u" must be a text");
  const BSTR s = V_BSTR(text.get());
  out.assign(reinterpret_cast<const char16_t *>(s), SysStringLen(s));
  // The length counts UTF-16 units, so a surrogate pair uses up two of them.
  if (out.size() > sigdata::max_text_units)
    return refused(E_INVALIDARG, std::u16string(what) + u" is longer than 65,535 characters");
  return {};
}

// The options object of an object's last value, or none for the defaults.
binding_outcome options_of(const VARIANT &value, com_ptr<IObjectOptions> &out) {
  // A missing value and a null object pointer both succeed with out left null, which option_reader
  // treats as no option set. Anything else must answer for IObjectOptions.
  const VARIANT &v = dispatch::unwrap(value);
  if (is_nothing(v) || (V_VT(&v) == VT_DISPATCH && !V_DISPATCH(&v))) return {};
  if (V_VT(&v) != VT_DISPATCH || FAILED(V_DISPATCH(&v)->QueryInterface(IID_IObjectOptions, out.put_void())))
    return refused(DISP_E_TYPEMISMATCH, u"the options must be an ObjectOptions object");
  return {};
}

// One option, converted to vt; `got` stays false when it is not set.
class option_reader {
 public:
  explicit option_reader(IObjectOptions *options) : options_(options) {}

  // T and vt must agree (LONG with VT_I4, double with VT_R8, bool with VT_BOOL, u16string with
  // VT_BSTR), because the branches below read the VARIANT field that belongs to T. A T without a
  // branch would compile and leave got unset.
  template <class T> binding_outcome read(const char16_t *name, VARTYPE vt, std::optional<T> &got) {
    if (!options_) return {};
    bstr n(name);
    variant raw;
    const HRESULT hr = options_->GetProperty(n.get(), raw.get());
    // An option the object does not know or cannot give yet is not set.
    if (hr == E_NOTIMPL || hr == DISP_E_UNKNOWNNAME) {
      // Clears the error object the failed call may have left on this thread, so that it cannot be
      // taken for the description of a later failure.
      SetErrorInfo(0, nullptr);
      return {};
    }
    // Other failures keep the options object's own HRESULT and get no wording here.
    if (FAILED(hr)) return refused(hr, {});
    if (is_nothing(*raw.get())) return {};
    variant v;
    if (FAILED(dispatch::coerce(*raw.get(), vt, *v.get())))
      return refused(DISP_E_TYPEMISMATCH, u"the option \"" + std::u16string(name) + u"\" has the wrong type");
    if constexpr (std::is_same_v<T, LONG>) got = V_I4(v.get());
    if constexpr (std::is_same_v<T, double>) got = V_R8(v.get());
    if constexpr (std::is_same_v<T, bool>) got = V_BOOL(v.get()) != VARIANT_FALSE;
    if constexpr (std::is_same_v<T, std::u16string>) got = bstr_text(V_BSTR(v.get()));
    return {};
  }

 private:
  static std::u16string bstr_text(BSTR s) { return {reinterpret_cast<const char16_t *>(s), SysStringLen(s)}; }
  IObjectOptions *options_;
};

// Optionals keep "not set" apart from a given zero: BorderWidth 0 removes a button's border, while
// an absent BorderWidth gives it 1 pixel.
struct read_options {
  std::optional<LONG> width, height, fore, back, border, border_width, align, ink;
  std::optional<std::u16string> font_name, why;
  std::optional<double> font_size;
  std::optional<bool> bold, checked, password;
};

// Reads the options in a fixed order and stops at the first failure. The ranges are checked only
// after every read has succeeded, so a wrong type is reported before a bad range.
binding_outcome read_all(IObjectOptions *options, read_options &o) {
  option_reader r(options);
  binding_outcome f;
  if (!(f = r.read(u"Width", VT_I4, o.width)) || !(f = r.read(u"Height", VT_I4, o.height)) ||
      !(f = r.read(u"ForeColor", VT_I4, o.fore)) || !(f = r.read(u"BackColor", VT_I4, o.back)) ||
      !(f = r.read(u"BorderColor", VT_I4, o.border)) || !(f = r.read(u"BorderWidth", VT_I4, o.border_width)) ||
      !(f = r.read(u"Align", VT_I4, o.align)) || !(f = r.read(u"FontName", VT_BSTR, o.font_name)) ||
      !(f = r.read(u"FontSize", VT_R8, o.font_size)) || !(f = r.read(u"FontBold", VT_BOOL, o.bold)) ||
      !(f = r.read(u"Checked", VT_BOOL, o.checked)) || !(f = r.read(u"Why", VT_BSTR, o.why)) ||
      !(f = r.read(u"InkColor", VT_I4, o.ink)) || !(f = r.read(u"Password", VT_BOOL, o.password)))
    return f;
  for (const auto *side : {&o.width, &o.height})
    if (*side && (**side < 1 || **side > max_side))
      return refused(E_INVALIDARG, u"the options' width and height must be 1 to 4,096 pixels");
  if (o.border_width && (*o.border_width < 0 || *o.border_width > 64))
    return refused(E_INVALIDARG, u"the option \"BorderWidth\" must be 0 to 64 pixels");
  if (o.align && (*o.align < 0 || *o.align > 2))
    return refused(E_INVALIDARG, u"the option \"Align\" must be 0, 1 or 2");
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
  if (o.font_size && !(*o.font_size >= 1 && *o.font_size <= 500))
    return refused(E_INVALIDARG, u"the option \"FontSize\" must be 1 to 500 points");
  if (o.font_name && (o.font_name->empty() || o.font_name->size() > 255))
    return refused(E_INVALIDARG, u"the option \"FontName\" must be 1 to 255 characters");
  return {};
}

// Each negative value becomes -1, the same value an object other than a button gets when BackColor
// is absent. Otherwise the low 24 bits stay: 0x01FF0000 gives 0xFF0000.
int32_t color_of(LONG value) { return value < 0 ? -1 : static_cast<int32_t>(value & 0xFFFFFF); }

binding_outcome image_of(const VARIANT &value, std::shared_ptr<const render::image> &out) {
  const VARIANT &v = dispatch::unwrap(value);
  if (V_VT(&v) != (VT_ARRAY | VT_UI1) || !V_ARRAY(&v) || SafeArrayGetDim(V_ARRAY(&v)) != 1)
    return refused(DISP_E_TYPEMISMATCH, u"the image must be bytes (VT_ARRAY | VT_UI1)");
  SAFEARRAY *array = V_ARRAY(&v);
  // These starting bounds describe an empty array, so a bound that cannot be read leads to size 0.
  // Bounds 0 to 9 give 10 bytes.
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(array, 1, &lo);
  SafeArrayGetUBound(array, 1, &hi);
  const size_t size = hi >= lo ? size_t(hi - lo) + 1 : 0;
  // Checked before the data is touched, so an oversized image never reaches the decoder.
  if (size > max_image_bytes) return refused(E_INVALIDARG, u"the image is larger than 16 MiB");
  void *data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return refused(E_INVALIDARG, u"the image's bytes cannot be read");
  render::decode_result decoded = render::decode({static_cast<const uint8_t *>(data), size});
  // The decoder reads the array's memory in place, so access ends only after it returns, and
  // before the result is tested so that both outcomes release it.
  SafeArrayUnaccessData(array);
  if (!decoded) {
    return refused(E_INVALIDARG, u"the image cannot be read: " + utf16_of(decoded.error));
  }
  out = std::make_shared<const render::image>(std::move(decoded.value));
  return {};
}

}  // namespace

// Automation passes an omitted optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND, so that
// counts as nothing, like empty and null. Other error values do not. A null object pointer is not
// covered here; options_of tests for it itself.
bool is_nothing(const VARIANT &value) {
  const VARIANT &v = dispatch::unwrap(value);
  return V_VT(&v) == VT_EMPTY || V_VT(&v) == VT_NULL || (V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND);
}

built_object build_object(LONG type, const VARIANT &value1, const VARIANT &value2, const VARIANT &value3,
                          const VARIANT &value4, const text_style &control_font, uint32_t resolution) {
  built_object out;
  screen_object &o = out.object;
  // Tested before the cast, so the switches below see only kinds from button to image. A new kind
  // outside these two ends needs this range widened.
  if (type < LONG(object_kind::button) || type > LONG(object_kind::image)) {
    out.failure = refused(E_INVALIDARG, u"unknown object type " + number_text(type));
    return out;
  }
  o.kind = static_cast<object_kind>(type);
  if (!(out.failure = coordinate(value1, u"x", o.x)) || !(out.failure = coordinate(value2, u"y", o.y))) return out;
  com_ptr<IObjectOptions> options;
  read_options set;
  // The options are read before value3, so when both are bad the caller hears about the options.
  if (!(out.failure = options_of(value4, options)) || !(out.failure = read_all(options.get(), set))) return out;

  switch (o.kind) {
    // The object keeps an interface pointer to the InputObj, not a copy of its text, and a null or
    // foreign object is refused.
    case object_kind::input_field: {
      const VARIANT &v = dispatch::unwrap(value3);
      if (V_VT(&v) != VT_DISPATCH || !V_DISPATCH(&v) ||
          FAILED(V_DISPATCH(&v)->QueryInterface(IID_IInputObj, o.input.put_void()))) {
        out.failure = refused(DISP_E_TYPEMISMATCH, u"an input field needs an InputObj");
        return out;
      }
      break;
    }
    case object_kind::image:
      if (!(out.failure = image_of(value3, o.picture))) return out;
      break;
    // Buttons, check boxes, texts and signature boxes all carry a text here; only the name used in
    // the refusal differs. A missing value leaves it empty.
    default:
      if (!(out.failure = text_of(value3, o.kind == object_kind::signature_box ? u"who" : u"the text", o.text)))
        return out;
  }

  object_look &look = o.look;
  // Starts from the control's font, and each font option replaces just its own part, so FontSize
  // alone keeps the control's font name and weight.
  look.font = control_font;
  if (set.font_name) look.font.font_name = *set.font_name;
  if (set.font_size) look.font.size_points = *set.font_size;
  if (set.bold) look.font.bold = *set.bold;
  const bool boxed =
      o.kind == object_kind::button || o.kind == object_kind::input_field || o.kind == object_kind::signature_box;
  // Only BackColor goes through color_of. The other colors are just masked, so a ForeColor of -1
  // becomes 0xFFFFFF and does not stay negative.
  look.fore_color = set.fore ? static_cast<int32_t>(*set.fore & 0xFFFFFF) : 0x000000;
  look.back_color = set.back ? color_of(*set.back) : (o.kind == object_kind::button ? 0xE0E0E0 : -1);
  look.border_color = set.border ? static_cast<int32_t>(*set.border & 0xFFFFFF) : 0x000000;
  look.border_width = set.border_width ? *set.border_width : (boxed ? 1 : 0);
  look.align = set.align ? *set.align : 0;
  look.ink_color = set.ink ? static_cast<int32_t>(*set.ink & 0xFFFFFF) : 0x1A237E;
  look.password = set.password.value_or(false);
  o.checked = set.checked.value_or(false);
  o.why = set.why.value_or(std::u16string());
  // Why has no check in read_all; its length is tested here, against the same limit as the texts.
  if (o.why.size() > sigdata::max_text_units) {
    out.failure = refused(E_INVALIDARG, u"the option \"Why\" is longer than 65,535 characters");
    return out;
  }

  switch (o.kind) {
    case object_kind::button: o.width = 120, o.height = 48; break;
    case object_kind::check_box: {
      const text_extent e = o.text.empty() ? text_extent{} : measure_text(o.text, look.font, resolution);
      // The box takes 24 pixels and a label adds an 8 pixel gap: a label measured 50 wide gives 24
      // + 8 + 50 = 82, no label gives 24.
      o.width = 24 + (o.text.empty() ? 0 : 8 + e.width);
      o.height = std::max(24, e.height);
      break;
    }
    case object_kind::text: {
      const text_extent e = o.text.empty() ? text_extent{} : measure_text(o.text, look.font, resolution);
      // An empty text is not measured and ends up 1 by 1, so neither side is ever 0.
      o.width = std::max(1, e.width), o.height = std::max(1, e.height);
      break;
    }
    case object_kind::input_field: o.width = 240, o.height = 40; break;
    case object_kind::signature_box: o.width = 400, o.height = 160; break;
    case object_kind::image:
      o.width = static_cast<int32_t>(o.picture->width()), o.height = static_cast<int32_t>(o.picture->height());
      break;
  }
  // Each side is replaced alone and no proportion is kept: a 200 by 100 picture with only Width 50
  // becomes 50 by 100.
  if (set.width) o.width = *set.width;
  if (set.height) o.height = *set.height;
  return out;
}

built_primitive build_primitive(LONG type, const VARIANT &x1, const VARIANT &y1, const VARIANT &x2, const VARIANT &y2,
                                const VARIANT &width, const VARIANT &options) {
  built_primitive out;
  screen_primitive &p = out.primitive;
  if (type < LONG(primitive_kind::line) || type > LONG(primitive_kind::filled_ellipse)) {
    out.failure = refused(E_INVALIDARG, u"unknown primitive type " + number_text(type));
    return out;
  }
  p.kind = static_cast<primitive_kind>(type);
  if (!(out.failure = coordinate(x1, u"x1", p.x1)) || !(out.failure = coordinate(y1, u"y1", p.y1)) ||
      !(out.failure = coordinate(x2, u"x2", p.x2)) || !(out.failure = coordinate(y2, u"y2", p.y2)))
    return out;
  // Without a width the primitive keeps the one it was constructed with. A given 0 is accepted and
  // stored.
  if (!is_nothing(width)) {
    LONG w = 0;
    if (FAILED(to_long(width, w))) {
      out.failure = refused(DISP_E_TYPEMISMATCH, u"the width must be a number");
      return out;
    }
    if (w < 0 || w > 64) {
      out.failure = refused(E_INVALIDARG, u"the width must be 0 to 64 pixels");
      return out;
    }
    p.width = w;
  }
  com_ptr<IObjectOptions> given;
  if (!(out.failure = options_of(options, given))) return out;
  std::optional<LONG> fore;
  // ForeColor is the one option read for a primitive, so other options on the same object are
  // neither used nor checked, even when out of range.
  if (!(out.failure = option_reader(given.get()).read(u"ForeColor", VT_I4, fore))) return out;
  p.color = fore ? static_cast<int32_t>(*fore & 0xFFFFFF) : 0x000000;
  return out;
}

}  // namespace quillmere::components::wizard
