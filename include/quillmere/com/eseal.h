// The signature library's electronic seal: an image seal with its placement
// settings and one capture operation. The class answers IeSeal and its
// extension IeSeal2.
#pragma once
#include "quillmere/com/sigctl.h"

namespace QmSigCOMLib {

// DEFINE_GUID gives just an extern declaration unless INITGUID is defined before the Windows
// headers, so a program using this name needs one source file or library that defines it.
DEFINE_GUID(CLSID_eSeal, 0xF46DE8D2, 0x6622, 0x42E4, 0x86, 0xAA, 0xDD, 0x1F, 0xCF, 0xD1, 0xFE, 0x8B);
// The same value stands again in the MIDL_INTERFACE string and in __CRT_UUID_DECL below. Change
// all three together, or __uuidof and this constant will ask for different interfaces.
DEFINE_GUID(IID_IeSeal, 0x62BFB801, 0x6819, 0x4A58, 0x8F, 0xB3, 0x12, 0x7A, 0x8A, 0x13, 0x6C, 0x18);
DEFINE_GUID(IID_IeSeal2, 0x88EB1E46, 0xBFEB, 0x447E, 0x92, 0xCC, 0x3E, 0xE1, 0x99, 0x0A, 0x59, 0x85);

// Declaration order is the binary contract. IDispatch fills vtable slots 0 to 6, so the method
// numbered n sits in slot 6 + n: Capture, number 20, is slot 26. Adding, removing or moving a
// method makes callers built earlier call the wrong one. By COM rules the caller frees each BSTR
// it gets back with SysFreeString.
MIDL_INTERFACE("62BFB801-6819-4A58-8FB3-127A8A136C18")
IeSeal : public IDispatch {
  STDMETHOD(get_URL)(BSTR* url) PURE;                                          // 1
  STDMETHOD(put_URL)(BSTR url) PURE;                                           // 2
  STDMETHOD(get_HAlign)(LONG* align) PURE;                                     // 3
  STDMETHOD(put_HAlign)(LONG align) PURE;                                      // 4
  STDMETHOD(get_VAlign)(LONG* align) PURE;                                     // 5
  STDMETHOD(put_VAlign)(LONG align) PURE;                                      // 6
  STDMETHOD(get_HScale)(SHORT* scale) PURE;                                    // 7
  STDMETHOD(put_HScale)(SHORT scale) PURE;                                     // 8
  STDMETHOD(get_VScale)(SHORT* scale) PURE;                                    // 9
  STDMETHOD(put_VScale)(SHORT scale) PURE;                                     // 10
  STDMETHOD(get_Transparency)(SHORT* transparency) PURE;                       // 11
  STDMETHOD(put_Transparency)(SHORT transparency) PURE;                        // 12
  STDMETHOD(get_CacheImage)(VARIANT_BOOL* cache) PURE;                         // 13
  STDMETHOD(put_CacheImage)(VARIANT_BOOL cache) PURE;                          // 14
  STDMETHOD(get_Width)(LONG* width) PURE;                                      // 15
  STDMETHOD(get_Height)(LONG* height) PURE;                                    // 16
  STDMETHOD(get_Name)(BSTR* name) PURE;                                        // 17
  STDMETHOD(put_Name)(BSTR name) PURE;                                         // 18
  STDMETHOD(get_Id)(BSTR* id) PURE;                                            // 19
  // who and why: VT_BSTR; hash and key: VT_DISPATCH of a Hash and a Key.
  STDMETHOD(Capture)(ISigCtl* control, LONG number, VARIANT who, VARIANT why, VARIANT hash,
                     VARIANT key, LONG* status) PURE;                          // 20
  STDMETHOD(SetProperty)(BSTR name, VARIANT value, VARIANT_BOOL* done) PURE;   // 21
  STDMETHOD(GetProperty)(BSTR name, VARIANT* value) PURE;                      // 22
};

// Numbering restarts here, but the vtable continues after the 22 methods of IeSeal: get_ImageData
// is slot 29 and put_ImageData slot 30. The caller clears the returned VARIANT with VariantClear,
// which also destroys the array.
MIDL_INTERFACE("88EB1E46-BFEB-447E-92CC-3EE1990A5985")
IeSeal2 : public IeSeal {
  // The seal image's bytes (VT_ARRAY | VT_UI1), or VT_EMPTY for none.
  STDMETHOD(get_ImageData)(VARIANT* image) PURE;                               // 1
  STDMETHOD(put_ImageData)(VARIANT image) PURE;                                // 2
};

}  // namespace QmSigCOMLib

// Ties the IID to the type for __uuidof under MinGW. It specialises a global template, so it
// stands outside the namespace and names the type in full.
__CRT_UUID_DECL(QmSigCOMLib::IeSeal, 0x62BFB801, 0x6819, 0x4A58, 0x8F, 0xB3, 0x12, 0x7A, 0x8A, 0x13, 0x6C, 0x18)
__CRT_UUID_DECL(QmSigCOMLib::IeSeal2, 0x88EB1E46, 0xBFEB, 0x447E, 0x92, 0xCC, 0x3E, 0xE1, 0x99, 0x0A, 0x59, 0x85)
