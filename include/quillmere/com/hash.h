// The signature library's hash and key classes: a Hash collects data value
// by value and yields its digest; a Key is set from a key type.
#pragma once
#include <windows.h>
#include <ole2.h>

namespace QmSigCOMLib {

DEFINE_GUID(CLSID_Hash, 0xF3042305, 0x115F, 0x4477, 0x90, 0x20, 0x7C, 0xBA, 0xC6, 0x7F, 0x6E, 0x18);
DEFINE_GUID(IID_IHash, 0xBD896574, 0xB9DD, 0x4265, 0xB5, 0x7D, 0x31, 0x42, 0x25, 0x64, 0x4F, 0x4C);

// Hash type numbers taken by put_Type and answered by get_Type.
enum HashType : LONG {
  HashType_None = 0,
  HashType_MD5 = 1,
  HashType_SHA1 = 2,
  HashType_SHA224 = 3,
  HashType_SHA256 = 4,
  HashType_SHA384 = 5,
  HashType_SHA512 = 6,
};

MIDL_INTERFACE("BD896574-B9DD-4265-B57D-314225644F4C")
IHash : public IDispatch {
  STDMETHOD(get_Type)(LONG* type) PURE;                // 1
  STDMETHOD(put_Type)(LONG type) PURE;                 // 2
  // The digest, two bytes per 16-bit unit, low byte first.
  STDMETHOD(get_Hash)(BSTR* digest) PURE;              // 3
  STDMETHOD(Add)(VARIANT value) PURE;                  // 4
  STDMETHOD(Clear)() PURE;                             // 5
};

}  // namespace QmSigCOMLib

__CRT_UUID_DECL(QmSigCOMLib::IHash, 0xBD896574, 0xB9DD, 0x4265, 0xB5, 0x7D, 0x31, 0x42, 0x25, 0x64, 0x4F, 0x4C)
