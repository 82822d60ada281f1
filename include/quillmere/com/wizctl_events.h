// The wizard control's outgoing events: a dispatch interface that the
// control's user implements and hands to IWizCtl::SetEventHandler.
#pragma once
#include <windows.h>
#include <ole2.h>

namespace QmWizCOMLib {

DEFINE_GUID(DIID__IWizCtlEvents, 0xFE56E315, 0x7C78, 0x4B42, 0xBA, 0x91, 0x48, 0xEF, 0x5B, 0x6E, 0x6E, 0xCE);

// The pad event: Invoke(DISPID_PadEvent, DISPATCH_METHOD) with three
// arguments, in declaration order (reversed in DISPPARAMS::rgvarg):
//   VT_DISPATCH  the control that fires the event
//   VT_BSTR      the event's identifier (may be a null BSTR)
//   any          the event's value
inline constexpr DISPID DISPID_PadEvent = 0;

MIDL_INTERFACE("FE56E315-7C78-4B42-BA91-48EF5B6E6ECE")
_IWizCtlEvents : public IDispatch {};

}  // namespace QmWizCOMLib

__CRT_UUID_DECL(QmWizCOMLib::_IWizCtlEvents, 0xFE56E315, 0x7C78, 0x4B42, 0xBA, 0x91, 0x48, 0xEF, 0x5B, 0x6E, 0x6E, 0xCE)
