// VARTYPE rules shared by the VARIANT and SAFEARRAY functions.
#pragma once
#include <windows.h>
#include <oleauto.h>

namespace qm::oleaut {

// S_OK when vt may be held by a VARIANT, else DISP_E_BADVARTYPE.
HRESULT validate_vartype(VARTYPE vt);

// Size of one element of that type in a SAFEARRAY; 0 when the type cannot
// be an element. VT_RECORD answers a placeholder: its size comes from its
// IRecordInfo.
ULONG element_size(VARTYPE vt);

// The IRecordInfo methods the layer calls, in their vtable order. The
// interface itself is not declared by the layer's headers.
struct record_info : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RecordInit(PVOID pvNew) = 0;
  virtual HRESULT STDMETHODCALLTYPE RecordClear(PVOID pvExisting) = 0;
  virtual HRESULT STDMETHODCALLTYPE RecordCopy(PVOID pvExisting, PVOID pvNew) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGuid(GUID *pguid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR *pbstrName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSize(ULONG *pcbSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(void **ppTypeInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetField(PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFieldNoCopy(PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField,
                                                   PVOID *ppvDataCArray) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutField(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName,
                                                   VARIANT *pvarField) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG *pcNames, BSTR *rgBstrNames) = 0;
  virtual BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo *pRecordInfo) = 0;
  virtual PVOID STDMETHODCALLTYPE RecordCreate() = 0;
  virtual HRESULT STDMETHODCALLTYPE RecordCreateCopy(PVOID pvSource, PVOID *ppvDest) = 0;
  virtual HRESULT STDMETHODCALLTYPE RecordDestroy(PVOID pvRecord) = 0;
};
inline record_info *as_record_info(IRecordInfo *p) { return reinterpret_cast<record_info *>(p); }
inline IUnknown *as_unknown(IRecordInfo *p) { return reinterpret_cast<IUnknown *>(p); }

}  // namespace qm::oleaut
