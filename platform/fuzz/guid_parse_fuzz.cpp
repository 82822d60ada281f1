// The GUID parser behind CLSIDFromString and IIDFromString on fuzzed text:
// never a crash; a GUID read from text prints back as the same text (upper
// case); a failure leaves the null GUID (CLSIDFromString) or answers one of
// the documented errors. Text that does not start with '{' would be looked
// up as a ProgID in the registry, so CLSIDFromString sees braced text only.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c; }

void check_round_trip(const std::u16string &text, const GUID &g) {
  WCHAR printed[40];
  if (StringFromGUID2(g, printed, 40) != 39) std::abort();
  if (text.size() != 38) std::abort();
  for (size_t i = 0; i < 38; ++i)
    if (upper(text[i]) != printed[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  text = text.c_str();

  IID iid;
  const HRESULT iid_hr = IIDFromString(text.c_str(), &iid);
  if (iid_hr == S_OK) check_round_trip(text, iid);
  else if (iid_hr != CO_E_IIDSTRING && iid_hr != E_INVALIDARG) std::abort();

  if (!text.empty() && text[0] == u'{') {
    CLSID clsid;
    const HRESULT hr = CLSIDFromString(text.c_str(), &clsid);
    if (hr == S_OK) {
      check_round_trip(text, clsid);
      if (iid_hr != S_OK || !IsEqualGUID(clsid, iid)) std::abort();
    } else if (hr != CO_E_CLASSSTRING || !IsEqualGUID(clsid, CLSID_NULL)) {
      std::abort();
    }
  }
  return 0;
}
