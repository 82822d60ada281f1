/* OLE Automation functions: BSTR, VARIANT, SAFEARRAY, conversions, dates,
 * error information. */
#pragma once
#include "oaidl.h"
#include "minwinbase.h"

/* These accessors take a pointer to a VARIANT and expand to the member itself, so they can be
   assigned to. They neither check vt nor release what was stored before: call VariantClear before
   overwriting a value that owns something. */
#define V_VT(X) ((X)->vt)
/* Yields the masked bit and not 0 or 1, so test it against zero instead of comparing it with TRUE. */
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_ISVECTOR(X) (V_VT(X) & VT_VECTOR)
#define V_NONE(X) V_I2(X)
#define V_UI1(X) ((X)->bVal)
#define V_UI1REF(X) ((X)->pbVal)
#define V_I1(X) ((X)->cVal)
#define V_I2(X) ((X)->iVal)
#define V_I2REF(X) ((X)->piVal)
#define V_UI2(X) ((X)->uiVal)
#define V_I4(X) ((X)->lVal)
#define V_I4REF(X) ((X)->plVal)
#define V_UI4(X) ((X)->ulVal)
#define V_I8(X) ((X)->llVal)
#define V_UI8(X) ((X)->ullVal)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_R8REF(X) ((X)->pdblVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_BOOLREF(X) ((X)->pboolVal)
/* An omitted optional argument is passed as VT_ERROR with DISP_E_PARAMNOTFOUND here. */
#define V_ERROR(X) ((X)->scode)
#define V_CY(X) ((X)->cyVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_BSTRREF(X) ((X)->pbstrVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_UNKNOWNREF(X) ((X)->ppunkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_DISPATCHREF(X) ((X)->ppdispVal)
#define V_VARIANTREF(X) ((X)->pvarVal)
#define V_ARRAY(X) ((X)->parray)
#define V_ARRAYREF(X) ((X)->pparray)
#define V_BYREF(X) ((X)->byref)
/* Covers the bytes of vt too, so assign V_VT after V_DECIMAL, not before. */
#define V_DECIMAL(X) ((X)->decVal)

/* VariantChangeType(Ex) flags. */
#define VARIANT_NOVALUEPROP 0x01
/* Booleans become the words True and False instead of the numbers -1 and 0. */
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10
#define VARIANT_CALENDAR_THAI 0x20
#define VARIANT_CALENDAR_GREGORIAN 0x40
#define VARIANT_USE_NLS 0x80


/* VarBoolFromStr / VarBstrFromBool and friends: flags of the Var* family. */
#define VAR_TIMEVALUEONLY ((DWORD)0x00000001)
/* The VAR_ bits are numbered apart from the VARIANT_ ones. The Hijri flag is 0x08 in both sets,
   but Thai is 0x20 there and 0x80 here, so flags must be translated, not passed through. */
#define VAR_DATEVALUEONLY ((DWORD)0x00000002)
#define VAR_VALIDDATE ((DWORD)0x00000004)
#define VAR_CALENDAR_HIJRI ((DWORD)0x00000008)
#define VAR_LOCALBOOL ((DWORD)0x00000010)
#define VAR_FORMAT_NOSUBSTITUTE ((DWORD)0x00000020)
#define VAR_FOURDIGITYEARS ((DWORD)0x00000040)
#define VAR_CALENDAR_THAI ((DWORD)0x00000080)
#define VAR_CALENDAR_GREGORIAN ((DWORD)0x00000100)
#define LOCALE_USE_NLS 0x10000000
#ifndef LOCALE_NOUSEROVERRIDE
#  define LOCALE_NOUSEROVERRIDE 0x80000000
#endif

/* An unpacked date: a SYSTEMTIME plus the day of the year. */
typedef struct {
  SYSTEMTIME st;
  /* Counted from 1 for 1 January. */
  USHORT wDayOfYear;
} UDATE;

/* The limits of a DATE: 1 January 100 and 31 December 9999. */
#define DATE_MIN (-657434)
/* Whole days count from 30 December 1899, which is 0, and the fraction is the time of day: 2.5 is
   noon on 1 January 1900. The fraction's sign is ignored, so -1.25 is 06:00 on 29 December 1899,
   and times on the first and last day reach just short of -657435 and 2958466. */
#define DATE_MAX 2958465

QM_BEGIN_DECLS

/* BSTR: a length-prefixed UTF-16 string. */
WINOLEAUTAPI_(BSTR) SysAllocString(const OLECHAR *psz);
/* Copies exactly ui characters, embedded nulls included, and adds a terminator. With a null strIn
   the characters are left uninitialised for the caller to fill. */
WINOLEAUTAPI_(BSTR) SysAllocStringLen(const OLECHAR *strIn, UINT ui);
/* len is in bytes and the data is copied as it is, with no conversion to UTF-16. */
WINOLEAUTAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len);
/* Replaces *pbstr and frees the old string, so other copies of the old pointer become invalid. The
   result is TRUE or FALSE, not an HRESULT. */
WINOLEAUTAPI_(INT) SysReAllocString(BSTR *pbstr, const OLECHAR *psz);
WINOLEAUTAPI_(INT) SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, unsigned int len);
WINOLEAUTAPI_(void) SysFreeString(BSTR bstrString);
/* Reads the length prefix instead of searching for a terminator, and gives 0 for a null BSTR. For
   "abc" this is 3, while SysStringByteLen gives 6. */
WINOLEAUTAPI_(UINT) SysStringLen(BSTR pbstr);
WINOLEAUTAPI_(UINT) SysStringByteLen(BSTR bstr);

/* VARIANT. */
WINOLEAUTAPI_(void) VariantInit(VARIANTARG *pvarg);
/* Releases what vt says the VARIANT owns and sets it to VT_EMPTY. The argument must have been
   initialised, since a random vt would make it free a random pointer. */
WINOLEAUTAPI VariantClear(VARIANTARG *pvarg);
/* Clears the destination first, then duplicates strings and arrays and adds a reference to
   interfaces. For a VT_BYREF source the pointer alone is copied; VariantCopyInd follows it and
   stores the value. */
WINOLEAUTAPI VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc);
WINOLEAUTAPI VariantCopyInd(VARIANT *pvarDest, const VARIANTARG *pvargSrc);
/* Source and destination may be the same VARIANT, which converts it in place. */
WINOLEAUTAPI VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags, VARTYPE vt);
WINOLEAUTAPI VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, LCID lcid, USHORT wFlags,
                                 VARTYPE vt);

/* SAFEARRAY. */
WINOLEAUTAPI SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY **ppsaOut);
WINOLEAUTAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY **ppsaOut);
/* Second step after SafeArrayAllocDescriptor: the caller fills in cbElements and the bounds in
   between, because the size of the data is computed from them. */
WINOLEAUTAPI SafeArrayAllocData(SAFEARRAY *psa);
/* Does both allocation steps at once and reports failure as a null pointer, without an HRESULT. */
WINOLEAUTAPI_(SAFEARRAY *) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound);
WINOLEAUTAPI_(SAFEARRAY *) SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound, PVOID pvExtra);
WINOLEAUTAPI_(SAFEARRAY *) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
WINOLEAUTAPI_(SAFEARRAY *) SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra);
/* The target must already exist with the same shape; SafeArrayCopy creates it instead. */
WINOLEAUTAPI SafeArrayCopyData(SAFEARRAY *psaSource, SAFEARRAY *psaTarget);
WINOLEAUTAPI SafeArrayDestroyDescriptor(SAFEARRAY *psa);
WINOLEAUTAPI SafeArrayDestroyData(SAFEARRAY *psa);
WINOLEAUTAPI SafeArrayDestroy(SAFEARRAY *psa);
/* Changes the last (rightmost) dimension and leaves the others as they are; elements cut off by
   shrinking are released. */
WINOLEAUTAPI SafeArrayRedim(SAFEARRAY *psa, SAFEARRAYBOUND *psaboundNew);
WINOLEAUTAPI_(UINT) SafeArrayGetDim(SAFEARRAY *psa);
WINOLEAUTAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY *psa);
/* nDim counts from 1. An empty dimension has an upper bound one below its lower bound, such as 0
   and -1, so a loop from lower to upper runs zero times. */
WINOLEAUTAPI SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound);
WINOLEAUTAPI SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound);
WINOLEAUTAPI SafeArrayLock(SAFEARRAY *psa);
WINOLEAUTAPI SafeArrayUnlock(SAFEARRAY *psa);
/* Locks the array and hands out pvData; pair it with SafeArrayUnaccessData, after which the
   pointer must no longer be used. */
WINOLEAUTAPI SafeArrayAccessData(SAFEARRAY *psa, void **ppvData);
WINOLEAUTAPI SafeArrayUnaccessData(SAFEARRAY *psa);
/* The caller owns the copy it receives, so a BSTR must be freed and an interface released. */
WINOLEAUTAPI SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
/* Stores a copy. For BSTR and interface elements pv is the pointer itself, not its address. */
WINOLEAUTAPI SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
WINOLEAUTAPI SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut);
/* Takes no lock, so the caller holds one while using the pointer. */
WINOLEAUTAPI SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData);
WINOLEAUTAPI SafeArraySetRecordInfo(SAFEARRAY *psa, IRecordInfo *prinfo);
WINOLEAUTAPI SafeArrayGetRecordInfo(SAFEARRAY *psa, IRecordInfo **prinfo);
WINOLEAUTAPI SafeArraySetIID(SAFEARRAY *psa, REFGUID guid);
WINOLEAUTAPI SafeArrayGetIID(SAFEARRAY *psa, GUID *pguid);
WINOLEAUTAPI SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt);

/* Dates. */
WINOLEAUTAPI_(INT) VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);
/* Returns TRUE or FALSE; FAILED() would read the FALSE of a failure as success, because it equals
   S_OK. */
WINOLEAUTAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE *pvtime);
WINOLEAUTAPI VarUdateFromDate(DATE dateIn, ULONG dwFlags, UDATE *pudateOut);
WINOLEAUTAPI VarDateFromUdate(UDATE *pudateIn, ULONG dwFlags, DATE *pdateOut);
WINOLEAUTAPI VarDateFromUdateEx(UDATE *pudateIn, LCID lcid, ULONG dwFlags, DATE *pdateOut);

/* Conversions between the Automation types. */
WINOLEAUTAPI VarI1FromI4(LONG lIn, CHAR *pcOut);
/* Narrowing conversions check the range: 200 does not fit a CHAR (-128 to 127) and gives
   DISP_E_OVERFLOW. */
WINOLEAUTAPI VarI1FromR8(DOUBLE dblIn, CHAR *pcOut);
WINOLEAUTAPI VarI1FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CHAR *pcOut);
WINOLEAUTAPI VarUI1FromI4(LONG lIn, BYTE *pbOut);
WINOLEAUTAPI VarUI1FromR8(DOUBLE dblIn, BYTE *pbOut);
WINOLEAUTAPI VarUI1FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, BYTE *pbOut);
WINOLEAUTAPI VarI2FromI4(LONG lIn, SHORT *psOut);
WINOLEAUTAPI VarI2FromR8(DOUBLE dblIn, SHORT *psOut);
WINOLEAUTAPI VarI2FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, SHORT *psOut);
WINOLEAUTAPI VarUI2FromI4(LONG lIn, USHORT *puiOut);
WINOLEAUTAPI VarUI2FromR8(DOUBLE dblIn, USHORT *puiOut);
WINOLEAUTAPI VarUI2FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, USHORT *puiOut);
WINOLEAUTAPI VarI4FromI8(LONG64 i64In, LONG *plOut);
WINOLEAUTAPI VarI4FromR4(FLOAT fltIn, LONG *plOut);
/* Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4, unlike a C cast, which
   truncates. */
WINOLEAUTAPI VarI4FromR8(DOUBLE dblIn, LONG *plOut);
WINOLEAUTAPI VarI4FromCy(CY cyIn, LONG *plOut);
WINOLEAUTAPI VarI4FromDate(DATE dateIn, LONG *plOut);
/* VARIANT_TRUE converts to -1, not 1. */
WINOLEAUTAPI VarI4FromBool(VARIANT_BOOL boolIn, LONG *plOut);
WINOLEAUTAPI VarI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONG *plOut);
WINOLEAUTAPI VarUI4FromI4(LONG lIn, ULONG *pulOut);
WINOLEAUTAPI VarUI4FromR8(DOUBLE dblIn, ULONG *pulOut);
WINOLEAUTAPI VarUI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, ULONG *pulOut);
WINOLEAUTAPI VarI8FromR8(DOUBLE dblIn, LONG64 *pi64Out);
WINOLEAUTAPI VarI8FromCy(CY cyIn, LONG64 *pi64Out);
WINOLEAUTAPI VarI8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONG64 *pi64Out);
WINOLEAUTAPI VarUI8FromI8(LONG64 i64In, ULONG64 *pi64Out);
WINOLEAUTAPI VarUI8FromR8(DOUBLE dblIn, ULONG64 *pi64Out);
WINOLEAUTAPI VarUI8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, ULONG64 *pi64Out);
WINOLEAUTAPI VarR4FromR8(DOUBLE dblIn, FLOAT *pfltOut);
WINOLEAUTAPI VarR4FromCy(CY cyIn, FLOAT *pfltOut);
WINOLEAUTAPI VarR4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, FLOAT *pfltOut);
WINOLEAUTAPI VarR8FromI4(LONG lIn, DOUBLE *pdblOut);
WINOLEAUTAPI VarR8FromCy(CY cyIn, DOUBLE *pdblOut);
WINOLEAUTAPI VarR8FromDate(DATE dateIn, DOUBLE *pdblOut);
WINOLEAUTAPI VarR8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DOUBLE *pdblOut);
/* Scales by 10,000, so 5 is stored as 50000. */
WINOLEAUTAPI VarCyFromI4(LONG lIn, CY *pcyOut);
WINOLEAUTAPI VarCyFromI8(LONG64 i64In, CY *pcyOut);
WINOLEAUTAPI VarCyFromR4(FLOAT fltIn, CY *pcyOut);
WINOLEAUTAPI VarCyFromR8(DOUBLE dblIn, CY *pcyOut);
WINOLEAUTAPI VarCyFromDate(DATE dateIn, CY *pcyOut);
WINOLEAUTAPI VarCyFromBool(VARIANT_BOOL boolIn, CY *pcyOut);
WINOLEAUTAPI VarCyFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CY *pcyOut);
WINOLEAUTAPI VarDateFromI4(LONG lIn, DATE *pdateOut);
WINOLEAUTAPI VarDateFromR8(DOUBLE dblIn, DATE *pdateOut);
WINOLEAUTAPI VarDateFromCy(CY cyIn, DATE *pdateOut);
WINOLEAUTAPI VarDateFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DATE *pdateOut);
WINOLEAUTAPI VarBoolFromI4(LONG lIn, VARIANT_BOOL *pboolOut);
WINOLEAUTAPI VarBoolFromR8(DOUBLE dblIn, VARIANT_BOOL *pboolOut);
WINOLEAUTAPI VarBoolFromCy(CY cyIn, VARIANT_BOOL *pboolOut);
WINOLEAUTAPI VarBoolFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, VARIANT_BOOL *pboolOut);
/* The VarBstrFrom functions allocate the result, and the caller frees it with SysFreeString. */
WINOLEAUTAPI VarBstrFromI4(LONG lIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
WINOLEAUTAPI VarBstrFromI8(LONG64 i64In, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
WINOLEAUTAPI VarBstrFromUI8(ULONG64 ui64In, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
WINOLEAUTAPI VarBstrFromR4(FLOAT fltIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
WINOLEAUTAPI VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
WINOLEAUTAPI VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
WINOLEAUTAPI VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
WINOLEAUTAPI VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);

/* Currency arithmetic. */
WINOLEAUTAPI VarCyAdd(CY cyLeft, CY cyRight, CY *pcyResult);
WINOLEAUTAPI VarCySub(CY cyLeft, CY cyRight, CY *pcyResult);
/* Both operands carry the factor of 10,000, so the product is divided by it once: 1.5 * 2 is 15000
   * 20000 / 10000 = 30000, or 3. */
WINOLEAUTAPI VarCyMul(CY cyLeft, CY cyRight, CY *pcyResult);
/* A plain integer factor needs no rescaling: 15000 * 3 = 45000, or 4.5. */
WINOLEAUTAPI VarCyMulI4(CY cyLeft, LONG lRight, CY *pcyResult);
WINOLEAUTAPI VarCyNeg(CY cyIn, CY *pcyResult);
WINOLEAUTAPI VarCyAbs(CY cyIn, CY *pcyResult);
/* The result is one of the VARCMP_ values below in an HRESULT. VARCMP_LT is 0, the same as S_OK,
   so compare with the constants. */
WINOLEAUTAPI VarCyCmp(CY cyLeft, CY cyRight);
WINOLEAUTAPI VarCyRound(CY cyIn, int cDecimals, CY *pcyResult);

QM_END_DECLS

/* VarCyCmp results. */
#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3
