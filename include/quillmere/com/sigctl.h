// The signature library's signature control: holds the current signature,
// shows an about box and carries named properties ("hWnd": the window a
// capture draws into, a VT_UI8 window handle). The class answers ISigCtl
// and its extension ISigCtl2.
#pragma once
#include "quillmere/com/sigobj.h"

namespace QmSigCOMLib {

// The class id goes to CoCreateInstance, while the ids below name the interface asked for. Without
// INITGUID these lines are extern declarations, so using the names without a definition elsewhere
// compiles but fails at link time.
DEFINE_GUID(CLSID_SigCtl, 0x4BF45378, 0x0D80, 0x42BF, 0x9E, 0xD7, 0xD9, 0x56, 0xFE, 0x54, 0xD3, 0x9D);
// Must equal the string in MIDL_INTERFACE and the numbers in __CRT_UUID_DECL for ISigCtl. The
// compiler does not compare them, and a mismatch shows up at run time, when QueryInterface is
// asked for an id that the object does not know.
DEFINE_GUID(IID_ISigCtl, 0x266620FF, 0x5991, 0x4698, 0x8E, 0x60, 0x97, 0xC0, 0xE3, 0xDC, 0xBF, 0x6D);
// Query for this id before using the capture timeout. Casting an ISigCtl pointer to ISigCtl2
// compiles, but nothing then checks that the object behind it has the two extra vtable entries.
DEFINE_GUID(IID_ISigCtl2, 0x3BBE234A, 0x0018, 0x4D68, 0xA8, 0xE0, 0x98, 0x21, 0x14, 0xBB, 0x03, 0xBA);

// The number after a method is its place in this interface, and its vtable slot is that number
// plus 6, since IDispatch takes slots 0 to 6. Reserved29 to Reserved56 hold 28 places: they keep
// AboutBox, number 57, in slot 63, and dropping one would move it and both property methods down
// by one. They take no arguments here, so they must not be called as if they had a known
// signature. get_Signature hands out an interface pointer that the caller releases;
// putref_Signature takes an object by reference, not a copy of its value.
MIDL_INTERFACE("266620FF-5991-4698-8E60-97C0E3DCBF6D")
ISigCtl : public IDispatch {
  STDMETHOD(get_BackColor)(LONG* color) PURE;                                  // 1
  STDMETHOD(put_BackColor)(LONG color) PURE;                                   // 2
  STDMETHOD(get_ForeColor)(LONG* color) PURE;                                  // 3
  STDMETHOD(put_ForeColor)(LONG color) PURE;                                   // 4
  STDMETHOD(get_BorderStyle)(LONG* style) PURE;                                // 5
  STDMETHOD(put_BorderStyle)(LONG style) PURE;                                 // 6
  STDMETHOD(get_BorderColor)(LONG* color) PURE;                                // 7
  STDMETHOD(put_BorderColor)(LONG color) PURE;                                 // 8
  STDMETHOD(get_BorderWidth)(LONG* width) PURE;                                // 9
  STDMETHOD(put_BorderWidth)(LONG width) PURE;                                 // 10
  STDMETHOD(get_Enabled)(VARIANT_BOOL* enabled) PURE;                          // 11
  STDMETHOD(put_Enabled)(VARIANT_BOOL enabled) PURE;                           // 12
  STDMETHOD(get_Caption)(BSTR* caption) PURE;                                  // 13
  STDMETHOD(put_Caption)(BSTR caption) PURE;                                   // 14
  STDMETHOD(get_InkColor)(LONG* color) PURE;                                   // 15
  STDMETHOD(put_InkColor)(LONG color) PURE;                                    // 16
  STDMETHOD(get_InkWidth)(FLOAT* width) PURE;                                  // 17
  STDMETHOD(put_InkWidth)(FLOAT width) PURE;                                   // 18
  STDMETHOD(get_Zoom)(LONG* percent) PURE;                                     // 19
  STDMETHOD(put_Zoom)(LONG percent) PURE;                                      // 20
  STDMETHOD(get_DisplayMode)(LONG* mode) PURE;                                 // 21
  STDMETHOD(put_DisplayMode)(LONG mode) PURE;                                  // 22
  STDMETHOD(put_Licence)(BSTR licence) PURE;                                   // 23
  STDMETHOD(get_Signature)(ISigObj** signature) PURE;                          // 24
  STDMETHOD(putref_Signature)(ISigObj* signature) PURE;                        // 25
  STDMETHOD(ClearSignature)() PURE;                                            // 26
  STDMETHOD(get_Version)(BSTR* version) PURE;                                  // 27
  STDMETHOD(Refresh)() PURE;                                                   // 28
  STDMETHOD(Reserved29)() PURE;                                                // 29
  STDMETHOD(Reserved30)() PURE;                                                // 30
  STDMETHOD(Reserved31)() PURE;                                                // 31
  STDMETHOD(Reserved32)() PURE;                                                // 32
  STDMETHOD(Reserved33)() PURE;                                                // 33
  STDMETHOD(Reserved34)() PURE;                                                // 34
  STDMETHOD(Reserved35)() PURE;                                                // 35
  STDMETHOD(Reserved36)() PURE;                                                // 36
  STDMETHOD(Reserved37)() PURE;                                                // 37
  STDMETHOD(Reserved38)() PURE;                                                // 38
  STDMETHOD(Reserved39)() PURE;                                                // 39
  STDMETHOD(Reserved40)() PURE;                                                // 40
  STDMETHOD(Reserved41)() PURE;                                                // 41
  STDMETHOD(Reserved42)() PURE;                                                // 42
  STDMETHOD(Reserved43)() PURE;                                                // 43
  STDMETHOD(Reserved44)() PURE;                                                // 44
  STDMETHOD(Reserved45)() PURE;                                                // 45
  STDMETHOD(Reserved46)() PURE;                                                // 46
  STDMETHOD(Reserved47)() PURE;                                                // 47
  STDMETHOD(Reserved48)() PURE;                                                // 48
  STDMETHOD(Reserved49)() PURE;                                                // 49
  STDMETHOD(Reserved50)() PURE;                                                // 50
  STDMETHOD(Reserved51)() PURE;                                                // 51
  STDMETHOD(Reserved52)() PURE;                                                // 52
  STDMETHOD(Reserved53)() PURE;                                                // 53
  STDMETHOD(Reserved54)() PURE;                                                // 54
  STDMETHOD(Reserved55)() PURE;                                                // 55
  STDMETHOD(Reserved56)() PURE;                                                // 56
  STDMETHOD(AboutBox)() PURE;                                                  // 57
  STDMETHOD(SetProperty)(BSTR name, VARIANT value, VARIANT_BOOL* done) PURE;   // 58
  STDMETHOD(GetProperty)(BSTR name, VARIANT* value) PURE;                      // 59
};

// Continues the vtable of ISigCtl, whose 59 methods end at slot 65, so get_CaptureTimeout is slot
// 66 and put_CaptureTimeout slot 67. A method added to ISigCtl would push both along, which is why
// a further extension needs an interface and an IID of its own.
MIDL_INTERFACE("3BBE234A-0018-4D68-A8E0-982114BB03BA")
ISigCtl2 : public ISigCtl {
  STDMETHOD(get_CaptureTimeout)(LONG* milliseconds) PURE;                      // 1
  STDMETHOD(put_CaptureTimeout)(LONG milliseconds) PURE;                       // 2
};

}  // namespace QmSigCOMLib

// Lets __uuidof(ISigCtl) work under MinGW, and with it helpers such as IID_PPV_ARGS that derive
// the IID from the pointer type. It must come after the declaration and at global scope.
__CRT_UUID_DECL(QmSigCOMLib::ISigCtl, 0x266620FF, 0x5991, 0x4698, 0x8E, 0x60, 0x97, 0xC0, 0xE3, 0xDC, 0xBF, 0x6D)
__CRT_UUID_DECL(QmSigCOMLib::ISigCtl2, 0x3BBE234A, 0x0018, 0x4D68, 0xA8, 0xE0, 0x98, 0x21, 0x14, 0xBB, 0x03, 0xBA)
