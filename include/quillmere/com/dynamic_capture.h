// The signature library's capture object: runs one signature capture with a
// signature control, two texts, a hash and a key. The class answers
// IDynamicCapture and its extension IDynamicCapture2.
#pragma once
#include "quillmere/com/sigctl.h"

namespace QmSigCOMLib {

DEFINE_GUID(CLSID_DynamicCapture, 0x8E6B824E, 0xDFB1, 0x455F, 0xB7, 0xD0, 0x5B, 0x5D, 0x7A, 0x5D, 0xE2, 0xFD);
DEFINE_GUID(IID_IDynamicCapture, 0x4E71A7BD, 0xE165, 0x4E2C, 0xAF, 0x08, 0x9F, 0x41, 0xCA, 0x11, 0x20, 0x71);
DEFINE_GUID(IID_IDynamicCapture2, 0x13C80A6C, 0xA4C6, 0x4AAD, 0xA5, 0x7A, 0x04, 0x44, 0x92, 0x87, 0x86, 0x24);

MIDL_INTERFACE("4E71A7BD-E165-4E2C-AF08-9F41CA112071")
IDynamicCapture : public IDispatch {
  // who and why: VT_BSTR; hash and key: VT_DISPATCH of a Hash and a Key.
  STDMETHOD(Capture)(ISigCtl* control, VARIANT who, VARIANT why, VARIANT hash, VARIANT key,
                     LONG* status) PURE;                                       // 1
  STDMETHOD(SetProperty)(BSTR name, VARIANT value, VARIANT_BOOL* done) PURE;   // 2
  STDMETHOD(GetProperty)(BSTR name, VARIANT* value) PURE;                      // 3
};

MIDL_INTERFACE("13C80A6C-A4C6-4AAD-A57A-044492878624")
IDynamicCapture2 : public IDynamicCapture {
  STDMETHOD(get_Timeout)(LONG* milliseconds) PURE;                             // 1
  STDMETHOD(put_Timeout)(LONG milliseconds) PURE;                              // 2
};

}  // namespace QmSigCOMLib

__CRT_UUID_DECL(QmSigCOMLib::IDynamicCapture, 0x4E71A7BD, 0xE165, 0x4E2C, 0xAF, 0x08, 0x9F, 0x41, 0xCA, 0x11, 0x20, 0x71)
__CRT_UUID_DECL(QmSigCOMLib::IDynamicCapture2, 0x13C80A6C, 0xA4C6, 0x4AAD, 0xA5, 0x7A, 0x04, 0x44, 0x92, 0x87, 0x86, 0x24)
