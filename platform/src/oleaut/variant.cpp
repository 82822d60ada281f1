// VARIANT life cycle: initialise, clear, copy, copy through references.
#include <cstring>

#include "base/api_entry.h"
#include "oleaut/vartype.h"

using qm::oleaut::validate_vartype;

namespace {

// The copy is the record type's own allocation; clearing a VARIANT only
// clears the record and releases its type, as Windows does.
HRESULT copy_record(VARIANT *dest, const VARIANT *src) {
  IRecordInfo *info = src->pRecInfo;
  dest->pRecInfo = nullptr;
  dest->pvRecord = nullptr;
  if (!info) return S_OK;
  void *copy = nullptr;
  HRESULT hr = qm::oleaut::as_record_info(info)->RecordCreateCopy(src->pvRecord, &copy);
  if (FAILED(hr)) return hr;
  qm::oleaut::as_record_info(info)->AddRef();
  dest->pRecInfo = info;
  dest->pvRecord = copy;
  return S_OK;
}

// A null BSTR is copied as an empty one, as Windows does.
BSTR copy_bstr(BSTR b) { return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b)); }

}  // namespace

QM_API void WINAPI VariantInit(VARIANTARG *pvarg) {
  qm::api_entry();
  if (pvarg) pvarg->vt = VT_EMPTY;
}

QM_API HRESULT WINAPI VariantClear(VARIANTARG *pvarg) {
  qm::api_entry();
  if (!pvarg) return E_INVALIDARG;
  HRESULT hr = validate_vartype(pvarg->vt);
  if (FAILED(hr)) return hr;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      hr = SafeArrayDestroy(pvarg->parray);
    } else {
      switch (pvarg->vt) {
        case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
          if (pvarg->punkVal) pvarg->punkVal->Release();
          break;
        case VT_RECORD:
          if (pvarg->pRecInfo) {
            auto *rec = qm::oleaut::as_record_info(pvarg->pRecInfo);
            rec->RecordClear(pvarg->pvRecord);
            rec->Release();
          }
          break;
        default: break;
      }
    }
  }
  pvarg->vt = VT_EMPTY;
  return hr;
}

QM_API HRESULT WINAPI VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc) {
  qm::api_entry();
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if ((pvargSrc->vt & VT_TYPEMASK) == VT_CLSID || FAILED(validate_vartype(pvargSrc->vt))) return DISP_E_BADVARTYPE;
  if (pvargSrc == pvargDest) return S_OK;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  *pvargDest = *pvargSrc;
  if (pvargSrc->vt & VT_BYREF) return S_OK;  // the reference itself is the value
  if (pvargSrc->vt & VT_ARRAY) {
    pvargDest->parray = nullptr;
    hr = SafeArrayCopy(pvargSrc->parray, &pvargDest->parray);
  } else {
    switch (pvargSrc->vt) {
      case VT_BSTR:
        pvargDest->bstrVal = copy_bstr(pvargSrc->bstrVal);
        if (!pvargDest->bstrVal) hr = E_OUTOFMEMORY;
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (pvargSrc->punkVal) pvargSrc->punkVal->AddRef();
        break;
      case VT_RECORD: hr = copy_record(pvargDest, pvargSrc); break;
      default: break;
    }
  }
  if (FAILED(hr)) pvargDest->vt = VT_EMPTY;
  return hr;
}

QM_API HRESULT WINAPI VariantCopyInd(VARIANT *pvarDest, const VARIANTARG *pvargSrc) {
  qm::api_entry();
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  HRESULT hr = validate_vartype(pvargSrc->vt);
  if (FAILED(hr)) return hr;
  VARTYPE base = pvargSrc->vt & VT_TYPEMASK;
  if (base == VT_CLSID) return DISP_E_BADVARTYPE;
  if (!pvargSrc->byref) return E_INVALIDARG;
  // A reference to a VARIANT that is itself a reference to a VARIANT is
  // refused, as Windows does.
  if (pvargSrc->vt == (VT_VARIANT | VT_BYREF) && pvargSrc->pvarVal->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;

  // The source may be the destination: work from a snapshot of it.
  VARIANT source = *pvargSrc;
  if (pvarDest != pvargSrc) {
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) return hr;
  }
  VARIANT result;
  result.vt = VT_EMPTY;
  if (source.vt == (VT_VARIANT | VT_BYREF)) {
    hr = VariantCopyInd(&result, source.pvarVal);
  } else if (source.vt & VT_ARRAY) {
    result.vt = source.vt & ~VT_BYREF;
    result.parray = nullptr;
    hr = SafeArrayCopy(*source.pparray, &result.parray);
  } else {
    switch (base) {
      case VT_BSTR:
        result.bstrVal = copy_bstr(*source.pbstrVal);
        if (!result.bstrVal) hr = E_OUTOFMEMORY;
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        result.punkVal = *source.ppunkVal;
        if (result.punkVal) result.punkVal->AddRef();
        break;
      case VT_RECORD: hr = copy_record(&result, &source); break;
      case VT_DECIMAL:
        // The DECIMAL overlays the whole VARIANT, type field included.
        std::memcpy(&result.decVal, source.pdecVal, sizeof(DECIMAL));
        break;
      default: {
        ULONG size = qm::oleaut::element_size(base);
        if (!size) return DISP_E_BADVARTYPE;
        std::memcpy(&result.llVal, source.byref, size);
      }
    }
    if (source.vt != (VT_VARIANT | VT_BYREF)) result.vt = base;
  }
  if (FAILED(hr)) {
    if (pvarDest == pvargSrc) return hr;  // the reference is left as it was
    pvarDest->vt = VT_EMPTY;
    return hr;
  }
  *pvarDest = result;
  return S_OK;
}
