// GUIDs and their text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <windows.h>

#include <random>
#include <string>

#include "base/api_entry.h"
#include "base/api_guard.h"

namespace {

// Two braces, 32 hex digits and four hyphens.
constexpr int guid_chars = 38;  // without the terminator

// Returns -1 for anything that is not a hex digit, the terminator included, so read_hex stops
// there.
int hex_value(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads the most significant digit first: "1A" gives 1, then 1 * 16 + 10 = 26. The result is
// stored only when every digit is good. Up to 16 digits fit the 64-bit value.
bool read_hex(LPCOLESTR s, int digits, uint64_t *value) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = hex_value(s[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

// Only the braced form, exactly.
bool parse_braced(LPCOLESTR s, GUID *out) {
  // Makes sure that 38 characters exist before the fixed positions are tested, so short text is
  // not read past its terminator. The next test then wants the terminator at index 38, which
  // refuses trailing text.
  for (int i = 0; i < guid_chars; ++i)
    if (!s[i]) return false;
  if (s[guid_chars] || s[0] != u'{' || s[37] != u'}' || s[9] != u'-' || s[14] != u'-' || s[19] != u'-' ||
      s[24] != u'-')
    return false;
  uint64_t v;
  // Filled locally and copied out at the end, so a bad digit leaves the caller's GUID untouched.
  GUID g;
  if (!read_hex(s + 1, 8, &v)) return false;
  g.Data1 = static_cast<uint32_t>(v);
  if (!read_hex(s + 10, 4, &v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!read_hex(s + 15, 4, &v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // Start of each two-digit byte of Data4. The first two bytes form the fourth group at 20 to 23;
  // the step from 22 to 25 skips the hyphen at 24, and the last byte ends at 36, just before the
  // brace.
  static constexpr int byte_at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!read_hex(s + byte_at[i], 2, &v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  *out = g;
  return true;
}

// The buffer must hold 39 characters, terminator included.
void format_guid(REFGUID g, OLECHAR *out) {
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  int at = 0;
  // Writes exactly n digits, leading zeros included: put(0x2B, 4) gives "002B".
  auto put = [&](uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out[at++] = digits[(v >> (4 * i)) & 0xF];
  };
  out[at++] = u'{';
  put(g.Data1, 8);
  out[at++] = u'-';
  put(g.Data2, 4);
  out[at++] = u'-';
  put(g.Data3, 4);
  out[at++] = u'-';
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  out[at++] = u'-';
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  out[at++] = u'}';
  out[at] = u'\0';
}

// The text is allocated with CoTaskMemAlloc, so the caller frees it with CoTaskMemFree.
HRESULT string_from_guid(REFGUID g, LPOLESTR *out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((guid_chars + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  format_guid(g, *out);
  return S_OK;
}

// Reads the default value of the ProgID's CLSID key. A missing key, a value of another type and
// malformed text all give CO_E_CLASSSTRING. Callers must pass non-null pointers.
HRESULT clsid_from_progid(LPCOLESTR progid, CLSID *out) {
  std::u16string key = reinterpret_cast<const char16_t *>(progid);
  key += u"\\CLSID";
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(key.c_str()), 0, KEY_READ, &h) != ERROR_SUCCESS)
    return CO_E_CLASSSTRING;
  WCHAR text[guid_chars + 2] = {};
  // The size leaves out the last character of the zeroed buffer, so the text stays terminated even
  // if the stored value has no terminator. The 78 bytes offered fit 38 characters and a
  // terminator; a longer value makes the query fail.
  DWORD size = sizeof(text) - sizeof(WCHAR);
  DWORD type = 0;
  const LONG r = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS || type != REG_SZ) return CO_E_CLASSSTRING;
  return parse_braced(text, out) ? S_OK : CO_E_CLASSSTRING;
}

}  // namespace

WINOLEAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  qm::api_entry();
  // The return value counts the terminator, so success gives 39 and a buffer that is too small
  // gives 0 and is not written.
  if (!lpsz || cchMax < guid_chars + 1) return 0;
  format_guid(rguid, lpsz);
  return guid_chars + 1;
}

WINOLEAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR *lplpsz) {
  qm::api_entry();
  return string_from_guid(rclsid, lplpsz);
}

WINOLEAPI StringFromIID(REFIID rclsid, LPOLESTR *lplpsz) {
  qm::api_entry();
  return string_from_guid(rclsid, lplpsz);
}

WINOLEAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!pclsid) return E_INVALIDARG;
    // Null text is not an error here: it names the null CLSID.
    if (!lpsz) {
      *pclsid = CLSID_NULL;
      return S_OK;
    }
    if (lpsz[0] == u'{') {
      if (parse_braced(lpsz, pclsid)) return S_OK;
      *pclsid = CLSID_NULL;
      return CO_E_CLASSSTRING;
    }
    // Anything else names a class by its ProgID.
    const HRESULT hr = clsid_from_progid(lpsz, pclsid);
    if (FAILED(hr)) *pclsid = CLSID_NULL;
    return hr;
  });
}

WINOLEAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    const HRESULT hr = clsid_from_progid(lpszProgID, lpclsid);
    if (FAILED(hr)) *lpclsid = CLSID_NULL;
    return hr;
  });
}

WINOLEAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  qm::api_entry();
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = IID_NULL;
    return S_OK;
  }
  if (parse_braced(lpsz, lpiid)) return S_OK;
  // Text of a GUID's shape with bad digits is told apart from other text.
  size_t length = 0;
  while (length <= guid_chars && lpsz[length]) ++length;
  // The count stops at 39 at the latest, so longer text cannot pass for 38 characters. Misplaced
  // hyphens also end in CO_E_IIDSTRING when the length and braces fit.
  const bool shaped = length == guid_chars && lpsz[0] == u'{' && lpsz[guid_chars - 1] == u'}';
  return shaped ? CO_E_IIDSTRING : E_INVALIDARG;
}

WINOLEAPI CoCreateGuid(GUID *pguid) {
  qm::api_entry();
  if (!pguid) return E_INVALIDARG;
  // One source per thread, so that concurrent callers share no generator and need no lock.
  static thread_local std::random_device source;
  uint32_t words[4];
  for (uint32_t &w : words) w = source();
  static_assert(sizeof(words) == sizeof(GUID));
  memcpy(pguid, words, sizeof(GUID));
  // A version 4 (random) GUID of the standard variant.
  pguid->Data3 = static_cast<uint16_t>((pguid->Data3 & 0x0FFF) | 0x4000);
  // Keeps the low six bits and sets the top two to 10, so 0xF7 becomes 0xB7.
  pguid->Data4[0] = static_cast<uint8_t>((pguid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}
