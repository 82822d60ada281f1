// The signature library's signature object: one signature with its data,
// text, ink, capture facts, integrity checks and rendering. Three dual
// interfaces, each extending the one before; the class answers all three.
#pragma once
#include "quillmere/com/hash.h"

namespace QmSigCOMLib {

// One class id serves all three interfaces; the IID passed along with it selects which one the
// caller gets.
DEFINE_GUID(CLSID_SigObj, 0xC943B3D7, 0x6C5F, 0x496C, 0xB0, 0x71, 0x88, 0xD5, 0x10, 0x60, 0x4D, 0x5C);
DEFINE_GUID(IID_ISigObj, 0x40C095ED, 0xB74A, 0x4441, 0xA1, 0x14, 0x87, 0xA6, 0x6C, 0xAA, 0x1A, 0x26);
DEFINE_GUID(IID_ISigObj2, 0xDF8CD0DE, 0xB1DA, 0x4B70, 0xA4, 0x2F, 0x9E, 0x60, 0x79, 0xBA, 0x12, 0x1E);
// A holder of an ISigObj pointer must query for this id before calling RenderBitmap. A successful
// query adds a reference that the caller releases.
DEFINE_GUID(IID_ISigObj3, 0x83B5FEDB, 0x3D0E, 0x4C9A, 0x9C, 0xE7, 0x95, 0x5D, 0x70, 0x92, 0x14, 0x75);

// Render flags of RenderBitmap, single bits.
enum RenderFlags : LONG {
  // The values are distinct bits and combine with OR: RenderOutputBinary | RenderColor32BPP is
  // 0x80800. The result is a plain integer, which passes to a LONG parameter without a cast but
  // needs one to become RenderFlags again.
  RenderOutputBinary = 0x800,
  RenderOutputFilename = 0x1000,
  RenderOutputBase64 = 0x2000,
  RenderBackgroundTransparent = 0x10000,
  RenderColor1BPP = 0x20000,
  RenderColor24BPP = 0x40000,
  RenderColor32BPP = 0x80000,
  RenderColorAntiAlias = 0x100000,
  // The bit before this one, 0x200000, has no name in this enum.
  RenderEncodeData = 0x400000,
  RenderWatermark = 0x800000,
  RenderClipped = 0x1000000,
  RenderRelative = 0x2000000,
};

// Slots follow declaration order from 7, after IDispatch, so the 18 methods end at slot 24.
// put_SigText stands before get_SigText, unlike the other pairs; sorting them would swap slots 9
// and 10 under existing callers. A VARIANT_BOOL result is -1 for true, so compare it with
// VARIANT_FALSE rather than with TRUE.
MIDL_INTERFACE("40C095ED-B74A-4441-A114-87A66CAA1A26")
ISigObj : public IDispatch {
  STDMETHOD(get_SigData)(VARIANT* data) PURE;                                  // 1
  STDMETHOD(put_SigData)(VARIANT data) PURE;                                   // 2
  STDMETHOD(put_SigText)(BSTR text) PURE;                                      // 3
  STDMETHOD(get_SigText)(BSTR* text) PURE;                                     // 4
  STDMETHOD(get_IsCaptured)(VARIANT_BOOL* captured) PURE;                      // 5
  STDMETHOD(get_Width)(LONG* width) PURE;                                      // 6
  STDMETHOD(get_Height)(LONG* height) PURE;                                    // 7
  STDMETHOD(get_Who)(BSTR* who) PURE;                                          // 8
  STDMETHOD(get_Why)(BSTR* why) PURE;                                          // 9
  STDMETHOD(get_When)(LONG which, DATE* when) PURE;                            // 10
  STDMETHOD(get_AdditionalData)(LONG which, VARIANT* data) PURE;               // 11
  STDMETHOD(get_Ink)(BSTR* ink) PURE;                                          // 12
  STDMETHOD(put_Ink)(BSTR ink) PURE;                                           // 13
  STDMETHOD(Clear)() PURE;                                                     // 14
  STDMETHOD(CheckIntegrity)(VARIANT key, LONG* status) PURE;                   // 15
  STDMETHOD(CheckSignedData)(IHash* hash, LONG* status) PURE;                  // 16
  STDMETHOD(Render)(LONG left, LONG top, LONG width, LONG height, FLOAT inkWidth,
                    LONG inkColor, SHORT transparent, SHORT paddingX, SHORT paddingY) PURE;  // 17
  STDMETHOD(RenderRect)(LONG left, LONG top, LONG width, LONG height, LONG backColor,
                        LONG inkColor, FLOAT inkWidth, LONG flags, LONG dpi,
                        SHORT paddingX, SHORT paddingY) PURE;                  // 18
};

// Adds slots 25 to 29 after those of ISigObj. ExtraData is a property with an argument: the key
// comes before the value in both accessors.
MIDL_INTERFACE("DF8CD0DE-B1DA-4B70-A42F-9E6079BA121E")
ISigObj2 : public ISigObj {
  STDMETHOD(get_CrossedOut)(VARIANT_BOOL* crossedOut) PURE;                    // 1
  STDMETHOD(get_ExtraData)(BSTR key, BSTR* value) PURE;                        // 2
  STDMETHOD(put_ExtraData)(BSTR key, BSTR value) PURE;                         // 3
  STDMETHOD(SetProperty)(BSTR name, VARIANT value, VARIANT_BOOL* done) PURE;   // 4
  STDMETHOD(GetProperty)(BSTR name, VARIANT* value) PURE;                      // 5
};

// RenderBitmap is slot 30. Reserved2 fills slot 31 so that ReadEncodedBitmap stays in slot 32;
// removing it would send those calls to the wrong entry.
MIDL_INTERFACE("83B5FEDB-3D0E-4C9A-9CE7-955D70921475")
ISigObj3 : public ISigObj2 {
  STDMETHOD(RenderBitmap)(BSTR fileName, LONG width, LONG height, BSTR mimeType, FLOAT inkWidth,
                          LONG inkColor, LONG backColor, FLOAT paddingX, FLOAT paddingY,
                          LONG flags, VARIANT* bitmap) PURE;                   // 1
  STDMETHOD(Reserved2)() PURE;                                                 // 2
  STDMETHOD(ReadEncodedBitmap)(VARIANT bitmap, LONG* status) PURE;             // 3
};

}  // namespace QmSigCOMLib

// Repeats the IIDs above for __uuidof under MinGW; keep each line equal to its DEFINE_GUID and
// MIDL_INTERFACE.
__CRT_UUID_DECL(QmSigCOMLib::ISigObj, 0x40C095ED, 0xB74A, 0x4441, 0xA1, 0x14, 0x87, 0xA6, 0x6C, 0xAA, 0x1A, 0x26)
__CRT_UUID_DECL(QmSigCOMLib::ISigObj2, 0xDF8CD0DE, 0xB1DA, 0x4B70, 0xA4, 0x2F, 0x9E, 0x60, 0x79, 0xBA, 0x12, 0x1E)
__CRT_UUID_DECL(QmSigCOMLib::ISigObj3, 0x83B5FEDB, 0x3D0E, 0x4C9A, 0x9C, 0xE7, 0x95, 0x5D, 0x70, 0x92, 0x14, 0x75)
