// Currency arithmetic: exact on the scaled 64-bit value, DISP_E_OVERFLOW
// when the result leaves it.
#include "base/api_entry.h"
#include "oleaut/convert.h"

namespace {

// Callers widen to 128 bits first, so an overflow is seen here instead of wrapping; on failure
// *out is left alone.
HRESULT store(__int128 v, CY *out) {
  if (!out) return E_INVALIDARG;
  if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
  out->int64 = int64_t(v);
  return S_OK;
}

// v / divisor rounded half to even.
__int128 divide_half_even(__int128 v, __int128 divisor) {
  // Truncates towards zero and needs a positive divisor; a tie moves away from zero only when q is
  // odd, so 25000 / 10000 gives 2 and -35000 / 10000 gives -4.
  __int128 q = v / divisor;
  __int128 rem = v % divisor;
  __int128 mag = rem < 0 ? -rem : rem;
  int sign = v < 0 ? -1 : 1;
  if (2 * mag > divisor || (2 * mag == divisor && (q & 1))) q += sign;
  return q;
}

}  // namespace

QM_API HRESULT WINAPI VarCyAdd(CY cyLeft, CY cyRight, CY *pcyResult) {
  qm::api_entry();
  return store(__int128(cyLeft.int64) + cyRight.int64, pcyResult);
}

QM_API HRESULT WINAPI VarCySub(CY cyLeft, CY cyRight, CY *pcyResult) {
  qm::api_entry();
  return store(__int128(cyLeft.int64) - cyRight.int64, pcyResult);
}

QM_API HRESULT WINAPI VarCyMul(CY cyLeft, CY cyRight, CY *pcyResult) {
  qm::api_entry();
  // The raw product carries the scale twice, so one scale is divided out: 15000 * 25000 / 10000 =
  // 37500, which is 1.5 * 2.5 = 3.75.
  return store(divide_half_even(__int128(cyLeft.int64) * cyRight.int64, CY_SCALE), pcyResult);
}

QM_API HRESULT WINAPI VarCyMulI4(CY cyLeft, LONG lRight, CY *pcyResult) {
  qm::api_entry();
  // lRight is a plain integer, so the product already has the right scale.
  return store(__int128(cyLeft.int64) * lRight, pcyResult);
}

QM_API HRESULT WINAPI VarCyNeg(CY cyIn, CY *pcyResult) {
  qm::api_entry();
  return store(-__int128(cyIn.int64), pcyResult);
}

QM_API HRESULT WINAPI VarCyAbs(CY cyIn, CY *pcyResult) {
  qm::api_entry();
  __int128 v = cyIn.int64;
  return store(v < 0 ? -v : v, pcyResult);
}

QM_API HRESULT WINAPI VarCyCmp(CY cyLeft, CY cyRight) {
  qm::api_entry();
  if (cyLeft.int64 < cyRight.int64) return VARCMP_LT;
  return cyLeft.int64 == cyRight.int64 ? VARCMP_EQ : VARCMP_GT;
}

QM_API HRESULT WINAPI VarCyRound(CY cyIn, int cDecimals, CY *pcyResult) {
  qm::api_entry();
  if (cDecimals < 0 || !pcyResult) return E_INVALIDARG;
  if (cDecimals >= 4) {
    *pcyResult = cyIn;
    return S_OK;
  }
  // For 2 decimals unit is 100: 12345 becomes 123, then 12300. Multiplying back can leave 64 bits,
  // which store reports.
  __int128 unit = 1;
  for (int i = cDecimals; i < 4; ++i) unit *= 10;
  return store(divide_half_even(cyIn.int64, unit) * unit, pcyResult);
}
