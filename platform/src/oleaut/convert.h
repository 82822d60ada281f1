// Conversions between the Automation scalar types, with Windows' range
// checks (DISP_E_OVERFLOW) and half-to-even rounding of reals.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "oleaut/number_text.h"

namespace qm::oleaut {

inline double round_half_even(double x) {
  double r = std::floor(x);
  double diff = x - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

template <class T> HRESULT integer_from_signed(int64_t v, T *out) {
  if constexpr (std::is_signed_v<T>) {
    if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max())) return DISP_E_OVERFLOW;
  } else {
    if (v < 0 || uint64_t(v) > uint64_t(std::numeric_limits<T>::max())) return DISP_E_OVERFLOW;
  }
  *out = T(v);
  return S_OK;
}

template <class T> HRESULT integer_from_unsigned(uint64_t v, T *out) {
  if (v > uint64_t(std::numeric_limits<T>::max())) return DISP_E_OVERFLOW;
  *out = T(v);
  return S_OK;
}

// Reals round half to even; the limits are half a unit beyond the type's.
template <class T> HRESULT integer_from_real(double x, T *out) {
  constexpr double two63 = 9223372036854775808.0;
  bool in_range;
  if constexpr (sizeof(T) == 8 && std::is_signed_v<T>) in_range = x > -two63 && x < two63;
  else if constexpr (sizeof(T) == 8) in_range = x >= -0.5 && x < 2 * two63;
  else
    in_range = x >= double(std::numeric_limits<T>::min()) - 0.5 && x < double(std::numeric_limits<T>::max()) + 0.5;
  if (!in_range) return DISP_E_OVERFLOW;  // NaN too
  double r = round_half_even(x);
  *out = T(r);
  return S_OK;
}

// Currency rounds half to even to a whole number.
inline int64_t currency_to_whole(CY cy) {
  int64_t q = cy.int64 / 10000;
  int64_t rem = cy.int64 % 10000;
  int64_t sign = cy.int64 < 0 ? -1 : 1;
  int64_t mag = rem < 0 ? -rem : rem;
  if (mag > 5000 || (mag == 5000 && (q & 1))) q += sign;
  return q;
}

template <class T> HRESULT integer_from_currency(CY cy, T *out) { return integer_from_signed<T>(currency_to_whole(cy), out); }

// Text: decimal numbers round half to even; &H and &O numbers that fit the
// target's width are read as its bit pattern (&HFFFF is -1 as a 16-bit).
template <class T> HRESULT integer_from_text(LPCOLESTR text, T *out) {
  parsed_number n;
  HRESULT hr = parse_number(text, n);
  if (FAILED(hr)) return hr;
  if (n.radix) {
    if constexpr (std::is_signed_v<T>) {
      using U = std::make_unsigned_t<T>;
      if (n.bits > uint64_t(std::numeric_limits<U>::max())) return DISP_E_OVERFLOW;
      *out = T(U(n.bits));
      return S_OK;
    } else {
      return integer_from_unsigned<T>(n.bits, out);
    }
  }
  __int128 v;
  if (!to_scaled_integer(n, 0, v)) return DISP_E_OVERFLOW;
  if constexpr (std::is_signed_v<T>) {
    if (v < __int128(std::numeric_limits<T>::min()) || v > __int128(std::numeric_limits<T>::max())) return DISP_E_OVERFLOW;
  } else {
    if (v < 0 || v > __int128(std::numeric_limits<T>::max())) return DISP_E_OVERFLOW;
  }
  *out = T(v);
  return S_OK;
}

HRESULT real_from_text(LPCOLESTR text, double *out);
HRESULT float_from_real(double x, float *out);
HRESULT currency_from_real(double x, CY *out);
HRESULT currency_from_signed(int64_t v, CY *out);
HRESULT currency_from_unsigned(uint64_t v, CY *out);
HRESULT currency_from_text(LPCOLESTR text, CY *out);
HRESULT date_from_real(double x, DATE *out);
HRESULT bool_from_text(LPCOLESTR text, ULONG flags, VARIANT_BOOL *out);
HRESULT text_from_bool(VARIANT_BOOL b, BSTR *out);

}  // namespace qm::oleaut
