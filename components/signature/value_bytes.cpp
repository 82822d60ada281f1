/*
 * Turns a VARIANT into a flat run of bytes by walking its type. append_value_bytes notes the
 * output's length and hands over to append_value, which strips the by-reference and array flags
 * and passes scalars and text to append_element and arrays to append_array. An array calls
 * append_element for its items, and a VARIANT item goes back through append_value_bytes, so
 * nesting is handled by recursion. No length, type or separator is written between values, so
 * different inputs can give the same bytes.
 */
#include "value_bytes.h"

#include <bit>
#include <cstring>

namespace quillmere::components::signature {

namespace {

static_assert(std::endian::native == std::endian::little, "scalars are copied in their memory order");

using bytes = std::vector<unsigned char>;

void append_raw(const void *p, size_t n, bytes &out) {
  const auto *b = static_cast<const unsigned char *>(p);
  out.insert(out.end(), b, b + n);
}

// Converts in two passes, the first measuring and the second writing into the grown vector. The
// explicit length keeps embedded nulls and leaves out a terminator; one U+00E9 unit adds two
// bytes.
HRESULT append_text(BSTR text, bytes &out) {
  const UINT units = SysStringLen(text);
  // Covers null as well as empty text, and WideCharToMultiByte would fail on a length of zero.
  if (units == 0) return S_OK;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return E_OUTOFMEMORY;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), reinterpret_cast<LPSTR>(out.data() + at), size,
                      nullptr, nullptr);
  return S_OK;
}

// Size of a scalar type copied as it lies in memory; 0 for other types.
size_t plain_size(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    default: return 0;
  }
}

HRESULT append_element(VARTYPE vt, const void *p, bytes &out);

// Keeps the array locked while its elements are read, and unlocks on every return or exception,
// provided that the lock was obtained.
class array_data {
 public:
  explicit array_data(SAFEARRAY *a) : array_(a) { hr_ = SafeArrayAccessData(a, &data_); }
  array_data(const array_data &) = delete;
  array_data &operator=(const array_data &) = delete;
  ~array_data() {
    if (SUCCEEDED(hr_)) SafeArrayUnaccessData(array_);
  }
  HRESULT result() const { return hr_; }
  const unsigned char *data() const { return static_cast<const unsigned char *>(data_); }

 private:
  SAFEARRAY *array_;
  void *data_ = nullptr;
  HRESULT hr_;
};

HRESULT append_array(VARTYPE vt, SAFEARRAY *a, bytes &out) {
  if (!a) return S_OK;
  // Tested before the elements are counted, so an unsupported element type is refused even when
  // the array is empty.
  if (vt != VT_BOOL && vt != VT_BSTR && vt != VT_VARIANT && plain_size(vt) == 0) return DISP_E_TYPEMISMATCH;
  size_t count = 1;
  // Dimensions are flattened: 2 by 3 VT_I4 elements give a count of 6, the last at byte offset 5 *
  // 4 = 20.
  for (USHORT d = 0; d < a->cDims; ++d) count *= a->rgsabound[d].cElements;
  array_data data(a);
  if (FAILED(data.result())) return data.result();
  if (count == 0) return S_OK;
  if (plain_size(vt) == 1) {
    append_raw(data.data(), count, out);
    return S_OK;
  }
  for (size_t i = 0; i < count; ++i)
    if (const HRESULT hr = append_element(vt, data.data() + i * a->cbElements, out); FAILED(hr)) return hr;
  return S_OK;
}

// One value of type vt whose storage is at p.
HRESULT append_element(VARTYPE vt, const void *p, bytes &out) {
  if (const size_t n = plain_size(vt)) {
    append_raw(p, n, out);
    return S_OK;
  }
  switch (vt) {
    case VT_BOOL: out.push_back(*static_cast<const VARIANT_BOOL *>(p) ? 1 : 0); return S_OK;
    case VT_BSTR: return append_text(*static_cast<const BSTR *>(p), out);
    case VT_VARIANT: return append_value_bytes(*static_cast<const VARIANT *>(p), out);
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT append_value(const VARIANT &v, bytes &out) {
  const VARTYPE vt = V_VT(&v);
  const VARTYPE base = vt & VT_TYPEMASK;
  const bool by_ref = vt & VT_BYREF;
  // Refuses flags other than by-reference and array. VT_BYREF | VT_ARRAY | VT_UI1 (0x6011) passes
  // with base 0x11.
  if (vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (by_ref && !V_BYREF(&v)) return E_POINTER;
  // The value members of the VARIANT's union share one address, so that of llVal serves whichever
  // type is held.
  const void *storage = by_ref ? V_BYREF(&v) : static_cast<const void *>(&v.llVal);
  if (vt & VT_ARRAY) return append_array(base, by_ref ? *static_cast<SAFEARRAY *const *>(storage) : V_ARRAY(&v), out);
  switch (base) {
    case VT_EMPTY:
    case VT_NULL: return by_ref ? DISP_E_TYPEMISMATCH : S_OK;
    case VT_ERROR: return is_omitted(v) ? S_OK : DISP_E_TYPEMISMATCH;
    case VT_VARIANT: return by_ref ? append_value(*V_VARIANTREF(&v), out) : DISP_E_TYPEMISMATCH;
    default: return append_element(base, storage, out);
  }
}

}  // namespace

bool is_omitted(const VARIANT &value) { return V_VT(&value) == VT_ERROR && V_ERROR(&value) == DISP_E_PARAMNOTFOUND; }

HRESULT append_value_bytes(const VARIANT &value, bytes &out) {
  const size_t before = out.size();
  try {
    const HRESULT hr = append_value(value, out);
    // Drops what earlier elements appended before a later one failed.
    if (FAILED(hr)) out.resize(before);
    return hr;
  } catch (...) {
    out.resize(before);
    throw;
  }
}

}  // namespace quillmere::components::signature
