// The Var*From* family of conversions.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "oleaut/convert.h"

namespace qm::oleaut {

// Converts between integers, reals, currency, dates, booleans and text for the exported functions,
// which check the output pointer and then convert in place or call a helper. Text is first parsed
// into a parsed_number, from which this function makes a double and currency_from_text a scaled
// integer. Currency is an integer count of ten-thousandths, so conversions into it multiply by
// CY_SCALE and conversions out divide. Malformed text gives DISP_E_TYPEMISMATCH, and a value that
// fails a range check gives DISP_E_OVERFLOW.
HRESULT real_from_text(LPCOLESTR text, double *out) {
  parsed_number n;
  HRESULT hr = parse_number(text, n);
  if (FAILED(hr)) return hr;
  return to_double(n, *out) ? S_OK : DISP_E_OVERFLOW;
}

HRESULT float_from_real(double x, float *out) {
  // Infinities fail this test, but a NaN compares false both times and is passed on as a float
  // NaN. The test is made on the double, before the cast rounds it.
  if (x > FLT_MAX || x < -FLT_MAX) return DISP_E_OVERFLOW;
  *out = float(x);
  return S_OK;
}

// x * 10000 rounded half to even, computed exactly from the double's
// mantissa and exponent.
HRESULT currency_from_real(double x, CY *out) {
  if (!std::isfinite(x)) return DISP_E_OVERFLOW;
  if (x == 0) {
    out->int64 = 0;
    return S_OK;
  }
  int exponent;
  double mantissa = std::frexp(std::fabs(x), &exponent);  // x = mantissa * 2^exponent, 0.5 <= mantissa < 1
  // A double has 53 significant bits, so nothing is lost here. For 1.5 the mantissa is 0.75 and
  // the exponent 1, later -52; bits x 10000 shifted right by 52 gives 15000.
  auto bits = static_cast<__int128>(std::ldexp(mantissa, 53));  // exact 53-bit integer
  exponent -= 53;
  // bits is at least 2^52, so x would be 2^73 or more, while currency ends below 2^50. The limit
  // also keeps the left shift below well inside 128 bits.
  if (exponent > 20) return DISP_E_OVERFLOW;  // beyond any currency value
  __int128 scaled = bits * CY_SCALE;
  __int128 whole;
  if (exponent >= 0) {
    whole = scaled << exponent;
  } else if (exponent < -120) {
    // scaled is below 2^67, so the result is far under one half. Handling it here keeps the shift
    // counts in the last branch valid for a 128-bit type.
    whole = 0;
  } else {
    int shift = -exponent;
    whole = scaled >> shift;
    __int128 rem = scaled - (whole << shift);
    __int128 half = __int128(1) << (shift - 1);
    // An exact half goes to the even neighbour: 0.03125 scales to 312.5 and becomes 312, while
    // 0.09375 scales to 937.5 and becomes 938.
    if (rem > half || (rem == half && (whole & 1))) ++whole;
  }
  // The sign returns only after rounding the magnitude, so x and -x round alike.
  if (x < 0) whole = -whole;
  if (whole < INT64_MIN || whole > INT64_MAX) return DISP_E_OVERFLOW;
  out->int64 = int64_t(whole);
  return S_OK;
}

// Checks the range before multiplying, because signed overflow would be undefined. The limit is
// 922337203685477 and is itself refused, so the largest accepted magnitude is 922337203685476.
HRESULT currency_from_signed(int64_t v, CY *out) {
  constexpr int64_t limit = INT64_MAX / CY_SCALE;
  if (v <= -limit || v >= limit) return DISP_E_OVERFLOW;
  out->int64 = v * CY_SCALE;
  return S_OK;
}

HRESULT currency_from_unsigned(uint64_t v, CY *out) {
  // Compared as unsigned, so values above INT64_MAX are refused before the cast could turn them
  // negative.
  if (v >= uint64_t(INT64_MAX / CY_SCALE)) return DISP_E_OVERFLOW;
  out->int64 = int64_t(v) * CY_SCALE;
  return S_OK;
}

// Works from the decimal digits without passing through a double, so no binary rounding creeps in.
// "1.00005" scales to 10000.5 and is stored as 10000, the even neighbour.
HRESULT currency_from_text(LPCOLESTR text, CY *out) {
  parsed_number n;
  HRESULT hr = parse_number(text, n);
  if (FAILED(hr)) return hr;
  __int128 v;
  // Two limits apply: the scaled value must fit the 128-bit integer, and then the 64 bits of a CY.
  if (!to_scaled_integer(n, 4, v) || v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
  out->int64 = int64_t(v);
  return S_OK;
}

HRESULT date_from_real(double x, DATE *out) {
  // The condition is written as a negated range so that a NaN, which fails both comparisons, is
  // refused too. Both ends are exclusive, which leaves room for a time of day on the last date.
  if (!(x > DATE_MIN - 1.0 && x < DATE_MAX + 1.0)) return DISP_E_OVERFLOW;
  *out = x;
  return S_OK;
}

// "True" and "False" in any case, "#TRUE#" and "#FALSE#" exactly, or a number.
HRESULT bool_from_text(LPCOLESTR text, ULONG flags, VARIANT_BOOL *out) {
  (void)flags;  // the English words are the local ones here too
  if (!text) return DISP_E_TYPEMISMATCH;
  // Folds only the letters A to Z and must match the whole text. Text that ends early differs from
  // the word at its terminator, so the loop does not read past it.
  auto equals_nocase = [&](const char *word) {
    const OLECHAR *p = text;
    for (; *word; ++word, ++p) {
      OLECHAR c = *p >= 'A' && *p <= 'Z' ? OLECHAR(*p - 'A' + 'a') : *p;
      if (c != OLECHAR(*word >= 'A' && *word <= 'Z' ? *word - 'A' + 'a' : *word)) return false;
    }
    return *p == 0;
  };
  auto equals = [&](const char *word) {
    const OLECHAR *p = text;
    for (; *word; ++word, ++p)
      if (*p != OLECHAR(*word)) return false;
    return *p == 0;
  };
  // The forms with # are compared exactly, so "#true#" matches neither word and goes on to the
  // number parser.
  if (equals_nocase("true") || equals("#TRUE#")) {
    *out = VARIANT_TRUE;
    return S_OK;
  }
  if (equals_nocase("false") || equals("#FALSE#")) {
    *out = VARIANT_FALSE;
    return S_OK;
  }
  // Any number other than zero counts as true, but one outside the double range is an overflow
  // error, not true.
  double d;
  HRESULT hr = real_from_text(text, &d);
  if (FAILED(hr)) return hr;
  *out = d != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Tests for nonzero, so a value other than VARIANT_TRUE also gives "True".
HRESULT text_from_bool(VARIANT_BOOL b, BSTR *out) { return make_bstr(b ? u"True" : u"False", out); }

}  // namespace qm::oleaut

using namespace qm::oleaut;

// Contains a return, so it leaves whatever function or lambda it stands in, which must return an
// HRESULT.
#define QM_NULL_OUT(p) \
  if (!(p)) return E_INVALIDARG

// CHAR and int8_t are distinct types in C++, so the cast lets the helper see a signed 8-bit
// integer.
QM_API HRESULT WINAPI VarI1FromI4(LONG lIn, CHAR *pcOut) { qm::api_entry(); QM_NULL_OUT(pcOut); return integer_from_signed(lIn, reinterpret_cast<int8_t *>(pcOut)); }
QM_API HRESULT WINAPI VarI1FromR8(DOUBLE dblIn, CHAR *pcOut) { qm::api_entry(); QM_NULL_OUT(pcOut); return integer_from_real(dblIn, reinterpret_cast<int8_t *>(pcOut)); }
// Text conversions run inside hresult_guard because parsing fills a std::string, which can throw.
// The unnamed LCID and flags are ignored: the text is read in the invariant format whatever locale
// is passed.
QM_API HRESULT WINAPI VarI1FromStr(LPCOLESTR strIn, LCID, ULONG, CHAR *pcOut) { qm::api_entry(); QM_NULL_OUT(pcOut); return qm::hresult_guard([&] { return integer_from_text(strIn, reinterpret_cast<int8_t *>(pcOut)); }); }
QM_API HRESULT WINAPI VarUI1FromI4(LONG lIn, BYTE *pbOut) { qm::api_entry(); QM_NULL_OUT(pbOut); return integer_from_signed(lIn, pbOut); }
QM_API HRESULT WINAPI VarUI1FromR8(DOUBLE dblIn, BYTE *pbOut) { qm::api_entry(); QM_NULL_OUT(pbOut); return integer_from_real(dblIn, pbOut); }
QM_API HRESULT WINAPI VarUI1FromStr(LPCOLESTR strIn, LCID, ULONG, BYTE *pbOut) { qm::api_entry(); QM_NULL_OUT(pbOut); return qm::hresult_guard([&] { return integer_from_text(strIn, pbOut); }); }
QM_API HRESULT WINAPI VarI2FromI4(LONG lIn, SHORT *psOut) { qm::api_entry(); QM_NULL_OUT(psOut); return integer_from_signed(lIn, psOut); }
QM_API HRESULT WINAPI VarI2FromR8(DOUBLE dblIn, SHORT *psOut) { qm::api_entry(); QM_NULL_OUT(psOut); return integer_from_real(dblIn, psOut); }
QM_API HRESULT WINAPI VarI2FromStr(LPCOLESTR strIn, LCID, ULONG, SHORT *psOut) { qm::api_entry(); QM_NULL_OUT(psOut); return qm::hresult_guard([&] { return integer_from_text(strIn, psOut); }); }
QM_API HRESULT WINAPI VarUI2FromI4(LONG lIn, USHORT *puiOut) { qm::api_entry(); QM_NULL_OUT(puiOut); return integer_from_signed(lIn, puiOut); }
QM_API HRESULT WINAPI VarUI2FromR8(DOUBLE dblIn, USHORT *puiOut) { qm::api_entry(); QM_NULL_OUT(puiOut); return integer_from_real(dblIn, puiOut); }
QM_API HRESULT WINAPI VarUI2FromStr(LPCOLESTR strIn, LCID, ULONG, USHORT *puiOut) { qm::api_entry(); QM_NULL_OUT(puiOut); return qm::hresult_guard([&] { return integer_from_text(strIn, puiOut); }); }
QM_API HRESULT WINAPI VarI4FromI8(LONG64 i64In, LONG *plOut) { qm::api_entry(); QM_NULL_OUT(plOut); return integer_from_signed(i64In, plOut); }
QM_API HRESULT WINAPI VarI4FromR4(FLOAT fltIn, LONG *plOut) { qm::api_entry(); QM_NULL_OUT(plOut); return integer_from_real(fltIn, plOut); }
QM_API HRESULT WINAPI VarI4FromR8(DOUBLE dblIn, LONG *plOut) { qm::api_entry(); QM_NULL_OUT(plOut); return integer_from_real(dblIn, plOut); }
QM_API HRESULT WINAPI VarI4FromCy(CY cyIn, LONG *plOut) { qm::api_entry(); QM_NULL_OUT(plOut); return integer_from_currency(cyIn, plOut); }
QM_API HRESULT WINAPI VarI4FromDate(DATE dateIn, LONG *plOut) { qm::api_entry(); QM_NULL_OUT(plOut); return integer_from_real(dateIn, plOut); }
// VARIANT_TRUE is -1, so true becomes -1 and not 1.
QM_API HRESULT WINAPI VarI4FromBool(VARIANT_BOOL boolIn, LONG *plOut) { qm::api_entry(); QM_NULL_OUT(plOut); *plOut = boolIn; return S_OK; }
QM_API HRESULT WINAPI VarI4FromStr(LPCOLESTR strIn, LCID, ULONG, LONG *plOut) { qm::api_entry(); QM_NULL_OUT(plOut); return qm::hresult_guard([&] { return integer_from_text(strIn, plOut); }); }
QM_API HRESULT WINAPI VarUI4FromI4(LONG lIn, ULONG *pulOut) { qm::api_entry(); QM_NULL_OUT(pulOut); return integer_from_signed(lIn, pulOut); }
QM_API HRESULT WINAPI VarUI4FromR8(DOUBLE dblIn, ULONG *pulOut) { qm::api_entry(); QM_NULL_OUT(pulOut); return integer_from_real(dblIn, pulOut); }
QM_API HRESULT WINAPI VarUI4FromStr(LPCOLESTR strIn, LCID, ULONG, ULONG *pulOut) { qm::api_entry(); QM_NULL_OUT(pulOut); return qm::hresult_guard([&] { return integer_from_text(strIn, pulOut); }); }
QM_API HRESULT WINAPI VarI8FromR8(DOUBLE dblIn, LONG64 *pi64Out) { qm::api_entry(); QM_NULL_OUT(pi64Out); return integer_from_real(dblIn, reinterpret_cast<int64_t *>(pi64Out)); }
// Negative amounts come out one lower than their whole part, as Windows has it.
QM_API HRESULT WINAPI VarI8FromCy(CY cyIn, LONG64 *pi64Out) {
  // An amount of -1.5 is stored as -15000; the division truncates to -1 and the result is -2. An
  // exact -1.0 also gives -2.
  qm::api_entry();
  QM_NULL_OUT(pi64Out);
  *pi64Out = cyIn.int64 < 0 ? cyIn.int64 / CY_SCALE - 1 : currency_to_whole(cyIn);
  return S_OK;
}
QM_API HRESULT WINAPI VarI8FromStr(LPCOLESTR strIn, LCID, ULONG, LONG64 *pi64Out) { qm::api_entry(); QM_NULL_OUT(pi64Out); return qm::hresult_guard([&] { return integer_from_text(strIn, reinterpret_cast<int64_t *>(pi64Out)); }); }
QM_API HRESULT WINAPI VarUI8FromI8(LONG64 i64In, ULONG64 *pi64Out) { qm::api_entry(); QM_NULL_OUT(pi64Out); return integer_from_signed(i64In, reinterpret_cast<uint64_t *>(pi64Out)); }
QM_API HRESULT WINAPI VarUI8FromR8(DOUBLE dblIn, ULONG64 *pi64Out) { qm::api_entry(); QM_NULL_OUT(pi64Out); return integer_from_real(dblIn, reinterpret_cast<uint64_t *>(pi64Out)); }
QM_API HRESULT WINAPI VarUI8FromStr(LPCOLESTR strIn, LCID, ULONG, ULONG64 *pi64Out) { qm::api_entry(); QM_NULL_OUT(pi64Out); return qm::hresult_guard([&] { return integer_from_text(strIn, reinterpret_cast<uint64_t *>(pi64Out)); }); }
QM_API HRESULT WINAPI VarR4FromR8(DOUBLE dblIn, FLOAT *pfltOut) { qm::api_entry(); QM_NULL_OUT(pfltOut); return float_from_real(dblIn, pfltOut); }
QM_API HRESULT WINAPI VarR4FromCy(CY cyIn, FLOAT *pfltOut) { qm::api_entry(); QM_NULL_OUT(pfltOut); *pfltOut = float(double(cyIn.int64) / CY_SCALE); return S_OK; }
QM_API HRESULT WINAPI VarR4FromStr(LPCOLESTR strIn, LCID, ULONG, FLOAT *pfltOut) {
  qm::api_entry();
  // Goes through a double first, so text such as 1e39 parses well and is then refused by
  // float_from_real as beyond the float range.
  return qm::hresult_guard([&]() -> HRESULT {
    QM_NULL_OUT(pfltOut);
    double d;
    HRESULT hr = real_from_text(strIn, &d);
    return FAILED(hr) ? hr : float_from_real(d, pfltOut);
  });
}
QM_API HRESULT WINAPI VarR8FromI4(LONG lIn, DOUBLE *pdblOut) { qm::api_entry(); QM_NULL_OUT(pdblOut); *pdblOut = lIn; return S_OK; }
QM_API HRESULT WINAPI VarR8FromCy(CY cyIn, DOUBLE *pdblOut) { qm::api_entry(); QM_NULL_OUT(pdblOut); *pdblOut = double(cyIn.int64) / CY_SCALE; return S_OK; }
QM_API HRESULT WINAPI VarR8FromDate(DATE dateIn, DOUBLE *pdblOut) { qm::api_entry(); QM_NULL_OUT(pdblOut); *pdblOut = dateIn; return S_OK; }
QM_API HRESULT WINAPI VarR8FromStr(LPCOLESTR strIn, LCID, ULONG, DOUBLE *pdblOut) { qm::api_entry(); QM_NULL_OUT(pdblOut); return qm::hresult_guard([&] { return real_from_text(strIn, pdblOut); }); }
// Widened before multiplying: 2147483647 x 10000 needs more than 32 bits but fits easily in 64, so
// no range check is needed.
QM_API HRESULT WINAPI VarCyFromI4(LONG lIn, CY *pcyOut) { qm::api_entry(); QM_NULL_OUT(pcyOut); pcyOut->int64 = int64_t(lIn) * CY_SCALE; return S_OK; }
QM_API HRESULT WINAPI VarCyFromI8(LONG64 i64In, CY *pcyOut) { qm::api_entry(); QM_NULL_OUT(pcyOut); return currency_from_signed(i64In, pcyOut); }
QM_API HRESULT WINAPI VarCyFromR4(FLOAT fltIn, CY *pcyOut) { qm::api_entry(); QM_NULL_OUT(pcyOut); return currency_from_real(fltIn, pcyOut); }
QM_API HRESULT WINAPI VarCyFromR8(DOUBLE dblIn, CY *pcyOut) { qm::api_entry(); QM_NULL_OUT(pcyOut); return currency_from_real(dblIn, pcyOut); }
QM_API HRESULT WINAPI VarCyFromDate(DATE dateIn, CY *pcyOut) { qm::api_entry(); QM_NULL_OUT(pcyOut); return currency_from_real(dateIn, pcyOut); }
// True is -1 here as well, stored as -10000.
QM_API HRESULT WINAPI VarCyFromBool(VARIANT_BOOL boolIn, CY *pcyOut) { qm::api_entry(); QM_NULL_OUT(pcyOut); pcyOut->int64 = int64_t(boolIn) * CY_SCALE; return S_OK; }
QM_API HRESULT WINAPI VarCyFromStr(LPCOLESTR strIn, LCID, ULONG, CY *pcyOut) { qm::api_entry(); QM_NULL_OUT(pcyOut); return qm::hresult_guard([&] { return currency_from_text(strIn, pcyOut); }); }
QM_API HRESULT WINAPI VarDateFromI4(LONG lIn, DATE *pdateOut) { qm::api_entry(); QM_NULL_OUT(pdateOut); return date_from_real(lIn, pdateOut); }
QM_API HRESULT WINAPI VarDateFromR8(DOUBLE dblIn, DATE *pdateOut) { qm::api_entry(); QM_NULL_OUT(pdateOut); return date_from_real(dblIn, pdateOut); }
// Windows checks neither currency nor floats against the DATE range.
QM_API HRESULT WINAPI VarDateFromCy(CY cyIn, DATE *pdateOut) { qm::api_entry(); QM_NULL_OUT(pdateOut); *pdateOut = double(cyIn.int64) / CY_SCALE; return S_OK; }
// Any nonzero input is normalized to VARIANT_TRUE, which is -1, and the input value itself is not
// kept.
QM_API HRESULT WINAPI VarBoolFromI4(LONG lIn, VARIANT_BOOL *pboolOut) { qm::api_entry(); QM_NULL_OUT(pboolOut); *pboolOut = lIn ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
// A NaN compares unequal to zero and so counts as true.
QM_API HRESULT WINAPI VarBoolFromR8(DOUBLE dblIn, VARIANT_BOOL *pboolOut) { qm::api_entry(); QM_NULL_OUT(pboolOut); *pboolOut = dblIn != 0.0 ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
// Tests the scaled integer, so even 0.0001 is true.
QM_API HRESULT WINAPI VarBoolFromCy(CY cyIn, VARIANT_BOOL *pboolOut) { qm::api_entry(); QM_NULL_OUT(pboolOut); *pboolOut = cyIn.int64 ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
QM_API HRESULT WINAPI VarBoolFromStr(LPCOLESTR strIn, LCID, ULONG dwFlags, VARIANT_BOOL *pboolOut) { qm::api_entry(); QM_NULL_OUT(pboolOut); return qm::hresult_guard([&] { return bool_from_text(strIn, dwFlags, pboolOut); }); }
// Guarded like the text parsers, since formatting builds a std::u16string that may throw.
QM_API HRESULT WINAPI VarBstrFromI4(LONG lIn, LCID, ULONG, BSTR *pbstrOut) { qm::api_entry(); QM_NULL_OUT(pbstrOut); return qm::hresult_guard([&] { return make_bstr(format_signed(lIn), pbstrOut); }); }
QM_API HRESULT WINAPI VarBstrFromI8(LONG64 i64In, LCID, ULONG, BSTR *pbstrOut) { qm::api_entry(); QM_NULL_OUT(pbstrOut); return qm::hresult_guard([&] { return make_bstr(format_signed(i64In), pbstrOut); }); }
QM_API HRESULT WINAPI VarBstrFromUI8(ULONG64 ui64In, LCID, ULONG, BSTR *pbstrOut) { qm::api_entry(); QM_NULL_OUT(pbstrOut); return qm::hresult_guard([&] { return make_bstr(format_unsigned(ui64In), pbstrOut); }); }
// Seven digits suit a float: 0.1f widened to double is about 0.10000000149, and fifteen digits
// would show that noise.
QM_API HRESULT WINAPI VarBstrFromR4(FLOAT fltIn, LCID, ULONG, BSTR *pbstrOut) { qm::api_entry(); QM_NULL_OUT(pbstrOut); return qm::hresult_guard([&] { return make_bstr(format_double(fltIn, 7), pbstrOut); }); }
QM_API HRESULT WINAPI VarBstrFromR8(DOUBLE dblIn, LCID, ULONG, BSTR *pbstrOut) { qm::api_entry(); QM_NULL_OUT(pbstrOut); return qm::hresult_guard([&] { return make_bstr(format_double(dblIn, 15), pbstrOut); }); }
QM_API HRESULT WINAPI VarBstrFromCy(CY cyIn, LCID, ULONG, BSTR *pbstrOut) { qm::api_entry(); QM_NULL_OUT(pbstrOut); return qm::hresult_guard([&] { return make_bstr(format_currency(cyIn), pbstrOut); }); }
QM_API HRESULT WINAPI VarBstrFromBool(VARIANT_BOOL boolIn, LCID, ULONG, BSTR *pbstrOut) { qm::api_entry(); QM_NULL_OUT(pbstrOut); return qm::hresult_guard([&] { return text_from_bool(boolIn, pbstrOut); }); }
