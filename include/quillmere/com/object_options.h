// The wizard library's object options: settings of a wizard object, reached
// only through named properties.
#pragma once
#include <windows.h>
#include <ole2.h>

namespace QmWizCOMLib {

DEFINE_GUID(CLSID_ObjectOptions, 0x2777139E, 0x3A8A, 0x4665, 0xBD, 0x08, 0x0C, 0xE0, 0x2D, 0x70, 0x04, 0xC8);
DEFINE_GUID(IID_IObjectOptions, 0x8F4694CD, 0xC406, 0x4CD9, 0xB5, 0xE4, 0x73, 0x98, 0x09, 0x68, 0x90, 0xFA);

MIDL_INTERFACE("8F4694CD-C406-4CD9-B5E4-7398096890FA")
IObjectOptions : public IDispatch {
  STDMETHOD(GetProperty)(BSTR name, VARIANT* value) PURE;                      // 1
  STDMETHOD(SetProperty)(BSTR name, VARIANT value, VARIANT_BOOL* done) PURE;   // 2
};

}  // namespace QmWizCOMLib

__CRT_UUID_DECL(QmWizCOMLib::IObjectOptions, 0x8F4694CD, 0xC406, 0x4CD9, 0xB5, 0xE4, 0x73, 0x98, 0x09, 0x68, 0x90, 0xFA)
