// The signature library's key class: a key of a given type, with optional
// key material.
#pragma once
#include <windows.h>
#include <ole2.h>

namespace QmSigCOMLib {

DEFINE_GUID(CLSID_Key, 0x942DDF28, 0x927D, 0x4CFD, 0x88, 0x23, 0x61, 0x02, 0x40, 0x35, 0x00, 0xAC);
DEFINE_GUID(IID_IKey, 0x7B3D9CC2, 0x0189, 0x4695, 0x94, 0x77, 0x89, 0xB1, 0xCE, 0x5B, 0x80, 0xD5);

// Key type numbers; 2 is not a key type.
enum KeyType : LONG {
  KeyType_None = 0,
  KeyType_MD5 = 1,
  KeyType_SHA1 = 3,
  KeyType_SHA224 = 4,
  KeyType_SHA256 = 5,
  KeyType_SHA384 = 6,
  KeyType_SHA512 = 7,
};

MIDL_INTERFACE("7B3D9CC2-0189-4695-9477-89B1CE5B80D5")
IKey : public IDispatch {
  STDMETHOD(get_Type)(LONG* type) PURE;                // 1
  // material: VT_ERROR DISP_E_PARAMNOTFOUND (omitted), a byte array or a text.
  STDMETHOD(Set)(LONG type, VARIANT material) PURE;    // 2
};

}  // namespace QmSigCOMLib

__CRT_UUID_DECL(QmSigCOMLib::IKey, 0x7B3D9CC2, 0x0189, 0x4695, 0x94, 0x77, 0x89, 0xB1, 0xCE, 0x5B, 0x80, 0xD5)
