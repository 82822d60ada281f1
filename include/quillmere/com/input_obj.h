// The wizard library's input object: length limits, text, data and the
// encryption of an input field.
#pragma once
#include <windows.h>
#include <ole2.h>

namespace QmWizCOMLib {

DEFINE_GUID(CLSID_InputObj, 0xC5B406E7, 0xF16A, 0x4E8B, 0xBA, 0x2B, 0xFE, 0x0F, 0xFB, 0xC2, 0xC8, 0x6A);
DEFINE_GUID(IID_IInputObj, 0x2E8A1A34, 0x7488, 0x471C, 0x99, 0x5D, 0x90, 0x33, 0x24, 0x60, 0x06, 0x01);

MIDL_INTERFACE("2E8A1A34-7488-471C-995D-903324600601")
IInputObj : public IDispatch {
  STDMETHOD(get_MinLength)(SHORT* length) PURE;                                // 1
  STDMETHOD(put_MinLength)(SHORT length) PURE;                                 // 2
  STDMETHOD(get_MaxLength)(SHORT* length) PURE;                                // 3
  STDMETHOD(put_MaxLength)(SHORT length) PURE;                                 // 4
  STDMETHOD(get_Text)(BSTR* text) PURE;                                        // 5
  // VT_EMPTY for none, or a one-dimensional VT_ARRAY | VT_UI1.
  STDMETHOD(get_Data)(VARIANT* data) PURE;                                     // 6
  STDMETHOD(get_EncryptionType)(LONG* type) PURE;                              // 7
  STDMETHOD(Clear)() PURE;                                                     // 8
  // value: a byte array, or VT_EMPTY.
  STDMETHOD(SetEncryption)(LONG type, VARIANT value) PURE;                     // 9
  STDMETHOD(GetProperty)(BSTR name, VARIANT* value) PURE;                      // 10
  STDMETHOD(SetProperty)(BSTR name, VARIANT value, VARIANT_BOOL* done) PURE;   // 11
};

}  // namespace QmWizCOMLib

__CRT_UUID_DECL(QmWizCOMLib::IInputObj, 0x2E8A1A34, 0x7488, 0x471C, 0x99, 0x5D, 0x90, 0x33, 0x24, 0x60, 0x06, 0x01)
