// The ObjectOptions class: the settings of one wizard object, a typed bag
// reached only through its named properties. Each name (without regard to
// case) has one VARIANT type; a value is converted to it with
// VariantChangeType when it is set, and an option not set reads as
// VT_EMPTY. The control reads the options when an object is added. Its
// state is guarded by the object's lock (guarded_state.h).
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "../common/automation_object.h"
#include "../common/decimal.h"
#include "../common/guarded_state.h"
#include "classes.h"
#include "quillmere/com/object_options.h"

namespace quillmere::components::wizard {

using namespace QmWizCOMLib;

namespace {

struct option_kind {
  const char16_t *name;
  VARTYPE type;
};

constexpr option_kind option_kinds[] = {
    {u"Width", VT_I4},       {u"Height", VT_I4},      {u"ForeColor", VT_I4}, {u"BackColor", VT_I4},
    {u"BorderColor", VT_I4}, {u"BorderWidth", VT_I4}, {u"Align", VT_I4},     {u"FontName", VT_BSTR},
    {u"FontSize", VT_R8},    {u"FontBold", VT_BOOL},  {u"Checked", VT_BOOL}, {u"Why", VT_BSTR},
    {u"InkColor", VT_I4},    {u"Password", VT_BOOL},
};
constexpr size_t option_count = std::size(option_kinds);

// The longest text an option takes: what a signature record keeps of a text.
constexpr size_t max_option_text_units = 65'535;

struct options_state {
  std::array<variant, option_count> values;  // VT_EMPTY: not set
};

class object_options final : public automation_object<object_options, IObjectOptions> {
 public:
  static constexpr std::u16string_view source = u"QmWiz.ObjectOptions";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::method<&IObjectOptions::GetProperty>(u"GetProperty", 1),
        dispatch::method<&IObjectOptions::SetProperty, VT_BOOL>(u"SetProperty", 2),
    };
    return table;
  }

  // IObjectOptions
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override {
    if (!value) return fail(E_POINTER, IID_IObjectOptions, u"GetProperty: the out pointer is null");
    VariantInit(value);
    const auto at = index_of(name);
    if (!at) return fail(DISP_E_UNKNOWNNAME, IID_IObjectOptions, u"GetProperty: no property \"" + text_of(name) + u"\"");
    const HRESULT hr = VariantCopy(value, state_.lock()->values[*at].get());
    return SUCCEEDED(hr) ? S_OK : fail(hr, IID_IObjectOptions, u"GetProperty: out of memory");
  }

  // VT_EMPTY or VT_NULL unsets an option. A refused value leaves the option
  // as it was.
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override {
    if (done) *done = VARIANT_FALSE;
    const auto at = index_of(name);
    if (!at) return fail(DISP_E_UNKNOWNNAME, IID_IObjectOptions, u"SetProperty: no property \"" + text_of(name) + u"\"");
    const option_kind &kind = option_kinds[*at];
    const VARIANT &v = dispatch::unwrap(value);
    variant converted;
    if (V_VT(&v) != VT_EMPTY && V_VT(&v) != VT_NULL) {
      if (FAILED(dispatch::coerce(v, kind.type, *converted.get())))
        return fail(DISP_E_TYPEMISMATCH, IID_IObjectOptions,
                    u"SetProperty: \"" + std::u16string(kind.name) + u"\" takes " + type_name(kind.type) +
                        u", not a value of VARIANT type " + decimal(V_VT(&v)));
      if (const HRESULT hr = refuse_out_of_bounds(kind, *converted.get()); FAILED(hr)) return hr;
    }
    std::swap(*state_.lock()->values[*at].get(), *converted.get());  // the old value is cleared outside the lock
    if (done) *done = VARIANT_TRUE;
    return S_OK;
  }

 private:
  static std::optional<size_t> index_of(BSTR name) {
    for (size_t i = 0; i < option_count; ++i)
      if (is_name(name, option_kinds[i].name)) return i;
    return std::nullopt;
  }

  static std::u16string type_name(VARTYPE type) {
    switch (type) {
      case VT_I4: return u"a 32-bit integer (VT_I4)";
      case VT_R8: return u"a number (VT_R8)";
      case VT_BOOL: return u"a boolean (VT_BOOL)";
      default: return u"text (VT_BSTR)";
    }
  }

  // Texts are bounded; a font size is a finite number.
  HRESULT refuse_out_of_bounds(const option_kind &kind, const VARIANT &value) {
    if (kind.type == VT_BSTR && SysStringLen(V_BSTR(&value)) > max_option_text_units)
      return fail(E_INVALIDARG, IID_IObjectOptions,
                  u"SetProperty: \"" + std::u16string(kind.name) + u"\" is longer than " +
                      decimal(static_cast<long long>(max_option_text_units)) + u" characters");
    if (kind.type == VT_R8 && !std::isfinite(V_R8(&value)))
      return fail(E_INVALIDARG, IID_IObjectOptions,
                  u"SetProperty: \"" + std::u16string(kind.name) + u"\" must be a finite number");
    return S_OK;
  }

  guarded_state<options_state> state_;
};

}  // namespace

HRESULT create_object_options(REFIID iid, void **out) { return object_options::create(iid, out); }

}  // namespace quillmere::components::wizard
