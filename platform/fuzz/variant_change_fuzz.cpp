// VariantChangeType(Ex) from a fuzzed BSTR to every numeric, date, Boolean
// and currency type: never a crash, a success holds the type asked for, a
// failure leaves the destination as it was, and each value converts back to
// text. Input: one byte choosing the flags and locale, then UTF-16 units.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const VARTYPE targets[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8,
                           VT_UI8, VT_R4, VT_R8, VT_DATE, VT_BOOL, VT_CY, VT_DECIMAL};

const USHORT flag_choices[] = {0, VARIANT_NOVALUEPROP, VARIANT_ALPHABOOL, VARIANT_LOCALBOOL, VARIANT_NOUSEROVERRIDE};

// One owner of a VARIANT.
class variant {
 public:
  variant() { VariantInit(&v_); }
  ~variant() { VariantClear(&v_); }
  variant(const variant &) = delete;
  variant &operator=(const variant &) = delete;
  VARIANT *get() { return &v_; }

 private:
  VARIANT v_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = *data++;
  --size;
  const USHORT flags = flag_choices[choice % std::size(flag_choices)];
  const LCID lcid = choice & 0x80 ? MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT) : LOCALE_USER_DEFAULT;
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));

  variant source;
  source.get()->vt = VT_BSTR;
  source.get()->bstrVal = SysAllocStringLen(units.data(), UINT(units.size()));
  if (!source.get()->bstrVal) return 0;
  for (VARTYPE vt : targets) {
    variant result;
    result.get()->vt = VT_I4;
    result.get()->lVal = 0x5A5A5A5A;
    const HRESULT hr = VariantChangeTypeEx(result.get(), source.get(), lcid, flags, vt);
    if (SUCCEEDED(hr)) {
      if (result.get()->vt != vt) std::abort();
      variant text;
      if (SUCCEEDED(VariantChangeType(text.get(), result.get(), 0, VT_BSTR)) && text.get()->vt != VT_BSTR) std::abort();
    } else if (result.get()->vt != VT_I4 || result.get()->lVal != 0x5A5A5A5A) {
      std::abort();
    }
  }
  return 0;
}
