// The wizard library's control: drives a signature pad as a wizard. Named
// properties of its event protocol: "_EventHandle" (VT_UI8, the Win32 event
// the control sets when waiting should end) and "_InEventHandler" (VT_BOOL,
// true while the control is inside a call to its event sink).
#pragma once
#include "quillmere/com/wizctl_events.h"

namespace QmWizCOMLib {

DEFINE_GUID(CLSID_WizCtl, 0xE359E86C, 0x74BE, 0x4842, 0x93, 0x5A, 0x94, 0xB8, 0x6F, 0x30, 0xDA, 0x25);
DEFINE_GUID(IID_IWizCtl, 0x546BE082, 0x073C, 0x408A, 0x95, 0x61, 0x88, 0x7C, 0x90, 0x83, 0xAA, 0x44);

MIDL_INTERFACE("546BE082-073C-408A-9561-887C9083AA44")
IWizCtl : public IDispatch {
  STDMETHOD(get_BackColor)(LONG* color) PURE;                                  // 1
  STDMETHOD(put_BackColor)(LONG color) PURE;                                   // 2
  STDMETHOD(get_ForeColor)(LONG* color) PURE;                                  // 3
  STDMETHOD(put_ForeColor)(LONG color) PURE;                                   // 4
  STDMETHOD(get_BorderStyle)(LONG* style) PURE;                                // 5
  STDMETHOD(put_BorderStyle)(LONG style) PURE;                                 // 6
  STDMETHOD(get_Enabled)(VARIANT_BOOL* enabled) PURE;                          // 7
  STDMETHOD(put_Enabled)(VARIANT_BOOL enabled) PURE;                           // 8
  STDMETHOD(put_Licence)(BSTR licence) PURE;                                   // 9
  STDMETHOD(get_PadConnected)(VARIANT_BOOL* connected) PURE;                   // 10
  STDMETHOD(get_Version)(BSTR* version) PURE;                                  // 11
  STDMETHOD(AboutBox)() PURE;                                                  // 12
  // The control's own OLE font object (it answers IID_IFont), or null.
  STDMETHOD(get_Font)(IDispatch** font) PURE;                                  // 13
  STDMETHOD(get_InkingPad)(VARIANT_BOOL* inking) PURE;                         // 14
  STDMETHOD(get_EnableWizardDisplay)(VARIANT_BOOL* enabled) PURE;              // 15
  STDMETHOD(put_EnableWizardDisplay)(VARIANT_BOOL enabled) PURE;               // 16
  STDMETHOD(get_PadWidth)(LONG* width) PURE;                                   // 17
  STDMETHOD(Reserved18)() PURE;                                                // 18
  STDMETHOD(get_PadHeight)(LONG* height) PURE;                                 // 19
  STDMETHOD(Reserved20)() PURE;                                                // 20
  STDMETHOD(get_Zoom)(FLOAT* zoom) PURE;                                       // 21
  STDMETHOD(put_Zoom)(FLOAT zoom) PURE;                                        // 22
  STDMETHOD(PadConnect)(VARIANT_BOOL* connected) PURE;                         // 23
  STDMETHOD(PadDisconnect)() PURE;                                             // 24
  STDMETHOD(Reset)() PURE;                                                     // 25
  STDMETHOD(AddObject)(LONG type, BSTR id, VARIANT data, VARIANT x, VARIANT y,
                       VARIANT options) PURE;                                  // 26
  STDMETHOD(AddPrimitive)(LONG type, VARIANT x1, VARIANT y1, VARIANT x2, VARIANT y2,
                          VARIANT width, VARIANT options) PURE;                // 27
  STDMETHOD(GetObjectState)(BSTR id, VARIANT* state) PURE;                     // 28
  // The sink is called for every pad event (see _IWizCtlEvents); null detaches.
  STDMETHOD(SetEventHandler)(IDispatch* sink) PURE;                            // 29
  STDMETHOD(Display)() PURE;                                                   // 30
  STDMETHOD(FireClick)(BSTR id) PURE;                                          // 31
  STDMETHOD(GetProperty)(BSTR name, VARIANT* value) PURE;                      // 32
  STDMETHOD(SetProperty)(BSTR name, VARIANT value, VARIANT_BOOL* done) PURE;   // 33
};

}  // namespace QmWizCOMLib

__CRT_UUID_DECL(QmWizCOMLib::IWizCtl, 0x546BE082, 0x073C, 0x408A, 0x95, 0x61, 0x88, 0x7C, 0x90, 0x83, 0xAA, 0x44)
