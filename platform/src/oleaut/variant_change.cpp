// VariantChangeType(Ex): coercion of a VARIANT to another type. The source
// is read through references; the destination is only replaced when the
// conversion succeeds, so source and destination may be the same VARIANT.
#include <cstring>
#include <string>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "oleaut/convert.h"
#include "oleaut/vartype.h"

using namespace qm::oleaut;

namespace {

// Grouped by how a source converts, so integers of differing widths share sint or uint; a type
// classify has no case for, such as VT_RECORD, ends up as other.
enum class kind { empty, null, sint, uint, r4, r8, date, cy, boolean, bstr, error, decimal, dispatch, unknown, other };

// Which member is meaningful depends on k; the rest keep their defaults. s, dec and unk are
// borrowed from the classified VARIANT without a copy or an added reference, so a scalar must not
// outlive that VARIANT.
struct scalar {
  kind k = kind::other;
  int size = 0;      // bytes of an integer source
  int64_t i = 0;     // signed integers and VARIANT_BOOL
  uint64_t u = 0;    // unsigned integers
  double d = 0;      // reals and dates
  CY cy{};
  BSTR s = nullptr;
  const DECIMAL *dec = nullptr;
  IUnknown *unk = nullptr;
};

scalar classify(const VARIANT &v) {
  scalar s;
  switch (v.vt) {
    case VT_EMPTY: s.k = kind::empty; break;
    case VT_NULL: s.k = kind::null; break;
    case VT_I1: s = {kind::sint, 1, v.cVal}; break;
    case VT_I2: s = {kind::sint, 2, v.iVal}; break;
    case VT_I4:
    case VT_INT: s = {kind::sint, 4, v.lVal}; break;
    case VT_I8: s = {kind::sint, 8, v.llVal}; break;
    case VT_UI1: s.k = kind::uint, s.size = 1, s.u = v.bVal; break;
    case VT_UI2: s.k = kind::uint, s.size = 2, s.u = v.uiVal; break;
    case VT_UI4:
    case VT_UINT: s.k = kind::uint, s.size = 4, s.u = v.ulVal; break;
    case VT_UI8: s.k = kind::uint, s.size = 8, s.u = v.ullVal; break;
    case VT_R4: s.k = kind::r4, s.d = v.fltVal; break;
    case VT_R8: s.k = kind::r8, s.d = v.dblVal; break;
    case VT_DATE: s.k = kind::date, s.d = v.date; break;
    case VT_CY: s.k = kind::cy, s.cy = v.cyVal; break;
    // The stored value is kept instead of 0 or 1, so VARIANT_TRUE arrives as -1 in the integer,
    // real and currency conversions.
    case VT_BOOL: s.k = kind::boolean, s.size = 2, s.i = v.boolVal; break;
    case VT_BSTR: s.k = kind::bstr, s.s = v.bstrVal; break;
    case VT_ERROR: s.k = kind::error; break;
    case VT_DECIMAL: s.k = kind::decimal, s.dec = &v.decVal; break;
    case VT_DISPATCH: s.k = kind::dispatch, s.unk = v.punkVal; break;
    case VT_UNKNOWN: s.k = kind::unknown, s.unk = v.punkVal; break;
    default: s.k = kind::other; break;
  }
  return s;
}

// DECIMAL <-> the parsed form shared with text.
parsed_number from_decimal(const DECIMAL &dec) {
  // The digits are peeled off the 96-bit mantissa from the lowest upwards, then trailing zeros
  // move into the exponent. A mantissa of 12500 with scale 3 becomes digits "125" and exponent -1,
  // which is 12.5.
  parsed_number n;
  unsigned __int128 mag = (unsigned __int128)dec.Hi32 << 64 | dec.Lo64;
  std::string digits;
  while (mag) {
    digits.insert(digits.begin(), char('0' + int(mag % 10)));
    mag /= 10;
  }
  n.negative = dec.sign & DECIMAL_NEG;
  n.exponent = -int(dec.scale);
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++n.exponent;
  }
  n.digits = digits;
  // Zero has no digits at all, so a leftover scale is dropped and zeros of different scales look
  // alike apart from their sign.
  if (n.digits.empty()) n.exponent = 0;
  return n;
}

HRESULT to_decimal(const parsed_number &n, DECIMAL *out) {
  // Exclusive bound: Hi32 and Lo64 together hold 96 bits of magnitude, and the sign is kept apart.
  constexpr __int128 limit = __int128(1) << 96;
  // Starts with as many decimal places as the number has, capped at 28, the largest scale a
  // DECIMAL allows. The loop then gives up one place at a time until the magnitude fits, so
  // fraction digits are lost before a value is refused. 1.5 has exponent -1 and is stored at once
  // as 15 with scale 1.
  int scale = n.radix || n.exponent >= 0 ? 0 : (-n.exponent > 28 ? 28 : -n.exponent);
  for (;; --scale) {
    __int128 v;
    if (to_scaled_integer(n, scale, v)) {
      __int128 mag = v < 0 ? -v : v;
      if (mag < limit) {
        std::memset(out, 0, sizeof *out);
        out->scale = BYTE(scale);
        // The sign comes from the scaled integer, not from n.negative, so a value that scales to
        // zero is stored without a minus.
        out->sign = v < 0 ? DECIMAL_NEG : 0;
        out->Hi32 = ULONG(uint64_t(mag >> 64));
        out->Lo64 = uint64_t(mag);
        return S_OK;
      }
    }
    // With no decimal places left to give up, the integer part itself is too large.
    if (scale == 0) return DISP_E_OVERFLOW;
  }
}

parsed_number parsed_from_text(const std::u16string &text) {
  parsed_number n;
  parse_number(reinterpret_cast<LPCOLESTR>(text.c_str()), n);
  return n;
}

// A parsed decimal number for the sources whose value is exact in decimal.
bool exact_decimal(const scalar &s, parsed_number &n) {
  // Text sources are absent here because parsing them can fail with its own error code;
  // coerce_scalar handles them before calling this.
  switch (s.k) {
    case kind::empty: n = parsed_number{}; return true;
    case kind::sint:
    case kind::boolean: n = parsed_from_text(format_signed(s.i)); return true;
    case kind::uint: n = parsed_from_text(format_unsigned(s.u)); return true;
    case kind::cy: n = parsed_from_text(format_currency(s.cy)); return true;
    // Uses the same precision as to_text, so a real turned into a DECIMAL has the digits its
    // string form would show.
    case kind::r4: n = parsed_from_text(format_double(s.d, 7)); return true;
    case kind::r8:
    case kind::date: n = parsed_from_text(format_double(s.d, 15)); return true;
    case kind::decimal: n = from_decimal(*s.dec); return true;
    default: return false;
  }
}

double decimal_to_double(const DECIMAL &dec) {
  double d = 0;
  // This is the overload that reads a parsed_number, not the one for a scalar defined further
  // down.
  to_double(from_decimal(dec), d);
  return d;
}

template <class T> HRESULT to_integer(const scalar &s, T *out) {
  switch (s.k) {
    case kind::empty: *out = 0; return S_OK;
    case kind::boolean: *out = T(s.i); return S_OK;  // VARIANT_TRUE becomes all bits set
    case kind::sint:
      // Same width, other signedness: the bits are kept.
      if (s.size == int(sizeof(T)) && !std::is_signed_v<T>) {
        *out = T(s.i);
        return S_OK;
      }
      // Reached by signed targets and by unsigned ones of another width. VT_I2 -1 to VT_UI2 has
      // already returned 65535 with its bits kept, while the same value to VT_UI4 comes here.
      return integer_from_signed(s.i, out);
    case kind::uint:
      if (s.size == int(sizeof(T)) && std::is_signed_v<T>) {
        *out = T(s.u);
        return S_OK;
      }
      // The mirror case: VT_UI4 4294967295 to VT_I4 has already returned -1, and other widths or
      // unsigned targets come here.
      return integer_from_unsigned(s.u, out);
    case kind::r4:
    case kind::r8:
    case kind::date: return integer_from_real(s.d, out);
    case kind::cy:
      // VarI8FromCy writes a full LONG64, so the choice is made at compile time and the pointer
      // cast exists only where T is a signed 8-byte type.
      if constexpr (sizeof(T) == 8 && std::is_signed_v<T>) return VarI8FromCy(s.cy, reinterpret_cast<LONG64 *>(out));
      else return integer_from_currency(s.cy, out);
    case kind::bstr: return integer_from_text(s.s, out);
    case kind::decimal: return integer_from_real(decimal_to_double(*s.dec), out);
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT to_double(const scalar &s, double *out) {
  switch (s.k) {
    case kind::empty: *out = 0; return S_OK;
    case kind::sint:
    case kind::boolean: *out = double(s.i); return S_OK;
    case kind::uint: *out = double(s.u); return S_OK;
    case kind::r4:
    case kind::r8:
    case kind::date: *out = s.d; return S_OK;
    case kind::cy: *out = double(s.cy.int64) / CY_SCALE; return S_OK;
    case kind::bstr: return real_from_text(s.s, out);
    case kind::decimal: *out = decimal_to_double(*s.dec); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// There is no case for a currency source: coerce_scalar copies a value that already has the wanted
// type before it classifies anything.
HRESULT to_currency(const scalar &s, CY *out) {
  switch (s.k) {
    case kind::empty: out->int64 = 0; return S_OK;
    case kind::sint:
    case kind::boolean: return currency_from_signed(s.i, out);
    case kind::uint: return currency_from_unsigned(s.u, out);
    case kind::r4:
    case kind::r8:
    case kind::date: return currency_from_real(s.d, out);
    case kind::bstr: return currency_from_text(s.s, out);
    case kind::decimal: {
      __int128 v;
      // A CY counts ten-thousandths, hence the scale of 4: decimal 12.5 becomes 125000. The wide
      // integer lets the range be tested before the value is narrowed to 64 bits.
      if (!to_scaled_integer(from_decimal(*s.dec), 4, v) || v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
      out->int64 = int64_t(v);
      return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT to_bool(const scalar &s, ULONG flags, VARIANT_BOOL *out) {
  auto set = [&](bool b) {
    *out = b ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  };
  switch (s.k) {
    case kind::empty: return set(false);
    case kind::sint:
    case kind::boolean: return set(s.i != 0);
    case kind::uint: return set(s.u != 0);
    case kind::r4:
    case kind::r8:
    case kind::date: return set(s.d != 0);
    case kind::cy: return set(s.cy.int64 != 0);
    case kind::bstr: return bool_from_text(s.s, flags, out);
    // Only the mantissa decides, so a zero is false whatever its scale or sign bit.
    case kind::decimal: return set(s.dec->Hi32 || s.dec->Lo64);
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT to_text(const scalar &s, USHORT flags, BSTR *out) {
  switch (s.k) {
    case kind::empty: return make_bstr(u"", out);
    case kind::sint: return make_bstr(format_signed(s.i), out);
    case kind::uint: return make_bstr(format_unsigned(s.u), out);
    case kind::r4: return make_bstr(format_double(s.d, 7), out);
    case kind::r8: return make_bstr(format_double(s.d, 15), out);
    case kind::date: return VarBstrFromDate(s.d, LOCALE_USER_DEFAULT, 0, out);
    case kind::cy: return make_bstr(format_currency(s.cy), out);
    case kind::boolean:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) return text_from_bool(VARIANT_BOOL(s.i), out);
      // Without either flag a boolean is written as its number, so VARIANT_TRUE gives "-1".
      return make_bstr(format_signed(s.i), out);
    case kind::decimal: {
      parsed_number n = from_decimal(*s.dec);
      std::u16string digits(n.digits.begin(), n.digits.end());
      // Returning here keeps a zero with its sign bit set from being written as "-0".
      if (digits.empty()) return make_bstr(u"0", out);
      if (n.exponent >= 0) {
        digits.append(size_t(n.exponent), u'0');
      } else {
        // Position of the decimal point counted from the left. Digits "125" with exponent -1 give
        // 2, hence "12.5". Digits "5" with exponent -3 give -2, so three zeros go in front, the
        // point moves to 1 and the text is "0.005".
        long point = long(digits.size()) + n.exponent;
        if (point <= 0) digits.insert(0, size_t(1 - point), u'0'), point = 1;
        digits.insert(size_t(point), 1, u'.');
      }
      return make_bstr((n.negative ? u"-" : u"") + digits, out);
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Declared early because the two call each other: coerce_object fetches the value of an object and
// hands it back to be coerced.
HRESULT coerce_scalar(VARIANT &result, const VARIANT &source, LCID lcid, USHORT flags, VARTYPE vt);

// A dispatch object stands for its value property.
HRESULT coerce_object(VARIANT &result, const scalar &s, LCID lcid, USHORT flags, VARTYPE vt) {
  // Objects convert to object types only from other objects. A null pointer stays null, and
  // otherwise result ends up owning one reference, from AddRef or from QueryInterface.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (s.k != kind::dispatch && s.k != kind::unknown) return DISP_E_TYPEMISMATCH;
    if (!s.unk) {
      result.punkVal = nullptr;
      return S_OK;
    }
    if (vt == VT_UNKNOWN) {
      s.unk->AddRef();
      result.punkVal = s.unk;
      return S_OK;
    }
    void *p = nullptr;
    HRESULT hr = s.unk->QueryInterface(IID_IDispatch, &p);
    // A missing interface is reported as a type mismatch; other failures reach the caller
    // unchanged.
    if (FAILED(hr)) return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
    result.pdispVal = static_cast<IDispatch *>(p);
    return S_OK;
  }
  if (s.k != kind::dispatch || !s.unk || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{};
  VARIANT value;
  // Must precede Invoke: the VariantClear below runs even when the call fails, and needs a valid
  // type in value.
  VariantInit(&value);
  HRESULT hr = static_cast<IDispatch *>(s.unk)->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none,
                                                       &value, nullptr, nullptr);
  if (SUCCEEDED(hr)) {
    // A value that is again a dispatch object is refused, so the recursion goes one level deep at
    // most.
    hr = value.vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : coerce_scalar(result, value, lcid, flags, vt);
  }
  VariantClear(&value);
  return hr;
}

// Writes the converted payload into result and leaves the type to VariantChangeTypeEx, which sets
// vt once this succeeds. A failing path must leave nothing owned in result, because the caller
// does not clear it then.
HRESULT coerce_scalar(VARIANT &result, const VARIANT &source, LCID lcid, USHORT flags, VARTYPE vt) {
  // VT_INT and VT_UINT share their representation with VT_I4 and VT_UI4, so such pairs are plain
  // copies. The copy still carries the source's type until the caller overwrites it.
  auto same_as = [](VARTYPE t) -> VARTYPE { return t == VT_INT ? VARTYPE(VT_I4) : t == VT_UINT ? VARTYPE(VT_UI4) : t; };
  VARTYPE from = same_as(source.vt);
  VARTYPE to = same_as(vt);
  if (from == to) {
    result.vt = VT_EMPTY;
    HRESULT hr = VariantCopy(&result, &source);
    return hr;
  }
  scalar s = classify(source);
  // These targets have no payload, so success leaves result untouched and the value is simply
  // dropped. VT_EMPTY may become VT_NULL, but not the reverse.
  if (vt == VT_EMPTY || vt == VT_NULL) {
    if (s.k == kind::error || s.k == kind::other || (vt == VT_EMPTY && s.k == kind::null)) return DISP_E_TYPEMISMATCH;
    return S_OK;
  }
  if (s.k == kind::dispatch || s.k == kind::unknown || to == VT_DISPATCH || to == VT_UNKNOWN)
    return coerce_object(result, s, lcid, flags, vt);
  if (s.k == kind::null || s.k == kind::error || s.k == kind::other) return DISP_E_TYPEMISMATCH;
  switch (to) {
    case VT_I1: return to_integer(s, reinterpret_cast<int8_t *>(&result.cVal));
    case VT_UI1: return to_integer(s, &result.bVal);
    case VT_I2: return to_integer(s, &result.iVal);
    case VT_UI2: return to_integer(s, &result.uiVal);
    case VT_I4: return to_integer(s, &result.lVal);
    case VT_UI4: return to_integer(s, &result.ulVal);
    case VT_I8: return to_integer(s, &result.llVal);
    case VT_UI8: return to_integer(s, &result.ullVal);
    case VT_R4: {
      // Integers go straight to float and are rounded once; by way of double, a 64-bit value could
      // be rounded twice.
      if (s.k == kind::sint || s.k == kind::boolean) return result.fltVal = float(s.i), S_OK;
      if (s.k == kind::uint) return result.fltVal = float(s.u), S_OK;
      double d;
      HRESULT hr = to_double(s, &d);
      return FAILED(hr) ? hr : float_from_real(d, &result.fltVal);
    }
    case VT_R8: return to_double(s, &result.dblVal);
    case VT_DATE: {
      // Text is read as a date here, not as a number through to_double.
      if (s.k == kind::bstr) return VarDateFromStr(s.s, lcid, 0, &result.date);
      // Floats and currency are not checked against the DATE range.
      if (s.k == kind::r4) return result.date = s.d, S_OK;
      if (s.k == kind::cy) return result.date = double(s.cy.int64) / CY_SCALE, S_OK;
      double d;
      HRESULT hr = to_double(s, &d);
      return FAILED(hr) ? hr : date_from_real(d, &result.date);
    }
    case VT_CY: return to_currency(s, &result.cyVal);
    case VT_BOOL: return to_bool(s, flags, &result.boolVal);
    case VT_BSTR: return to_text(s, flags, &result.bstrVal);
    case VT_DECIMAL: {
      parsed_number n;
      if (s.k == kind::bstr) {
        HRESULT hr = parse_number(s.s, n);
        if (FAILED(hr)) return hr;
      } else if (!exact_decimal(s, n)) {
        return DISP_E_TYPEMISMATCH;
      }
      DECIMAL dec;
      HRESULT hr = to_decimal(n, &dec);
      // A DECIMAL overlays the whole VARIANT, so this also overwrites vt with the zero left by
      // to_decimal. The type must therefore be set afterwards, as VariantChangeTypeEx does.
      if (SUCCEEDED(hr)) result.decVal = dec;
      return hr;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Arrays convert only to their own type, and byte arrays to and from BSTR.
HRESULT coerce_array(VARIANT &result, const VARIANT &source, VARTYPE vt) {
  if (source.vt == vt) {
    result.vt = VT_EMPTY;
    return VariantCopy(&result, &source);
  }
  if (source.vt == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) {
    SAFEARRAY *psa = source.parray;
    if (!psa || SafeArrayGetDim(psa) != 1) return E_INVALIDARG;
    // The bytes are taken as they are, without character conversion: four elements make a BSTR of
    // byte length 4, which is two UTF-16 units. An odd count is kept too.
    result.bstrVal = SysAllocStringByteLen(static_cast<LPCSTR>(psa->pvData), psa->rgsabound[0].cElements);
    return result.bstrVal ? S_OK : E_OUTOFMEMORY;
  }
  if (source.vt == VT_BSTR && vt == (VT_ARRAY | VT_UI1)) {
    // Counts bytes without the terminator, so the array holds exactly the string's contents; an
    // empty string gives a vector of no elements.
    UINT bytes = SysStringByteLen(source.bstrVal);
    SAFEARRAY *psa = SafeArrayCreateVector(VT_UI1, 0, bytes);
    if (!psa) return E_OUTOFMEMORY;
    if (bytes) std::memcpy(psa->pvData, source.bstrVal, bytes);
    result.parray = psa;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace

QM_API HRESULT WINAPI VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, LCID lcid, USHORT wFlags,
                                          VARTYPE vt) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    HRESULT hr = validate_vartype(pvarSrc->vt);
    if (FAILED(hr)) return hr;
    hr = validate_vartype(vt);
    if (FAILED(hr)) return hr;
    // Tested before VariantCopyInd, which would answer E_INVALIDARG for a null reference.
    if ((pvarSrc->vt & VT_BYREF) && !pvarSrc->byref) return DISP_E_TYPEMISMATCH;

    VARIANT source;
    VariantInit(&source);
    // From here on the work uses an owned copy with the reference resolved, so pvarSrc is not read
    // again and may be the same VARIANT as pvargDest.
    hr = VariantCopyInd(&source, pvarSrc);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    if ((source.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
      hr = coerce_array(result, source, vt);
    } else if (vt & VT_BYREF) {
      hr = DISP_E_TYPEMISMATCH;
    } else {
      hr = coerce_scalar(result, source, lcid, wFlags, vt);
    }
    // Runs on success and failure alike; result holds its own copies and references by now.
    VariantClear(&source);
    if (FAILED(hr)) return hr;
    result.vt = vt;
    // The old destination is released only once the new value is complete. If that fails, result
    // is still owned here and must be cleared; otherwise the assignment hands its contents to
    // pvargDest, and clearing it as well would release them twice.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
      VariantClear(&result);
      return hr;
    }
    *pvargDest = result;
    return S_OK;
  });
}

QM_API HRESULT WINAPI VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags, VARTYPE vt) {
  qm::api_entry();
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
