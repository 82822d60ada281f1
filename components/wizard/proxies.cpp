// Proxies of the wizard library's interfaces, registered when the module
// loads, so that their objects can be called from other apartments.
#include <new>

#include <qm/com_proxy.h>

#include "quillmere/com/wizard.h"

// The event sink's interface: IDispatch's operations only.
QM_PROXY_BEGIN(QmWizCOMLib::_IWizCtlEvents)
QM_PROXY_END

QM_PROXY_BEGIN(QmWizCOMLib::IWizCtl)
  QM_PROXY_METHOD(get_BackColor)
  QM_PROXY_METHOD(put_BackColor)
  QM_PROXY_METHOD(get_ForeColor)
  QM_PROXY_METHOD(put_ForeColor)
  QM_PROXY_METHOD(get_BorderStyle)
  QM_PROXY_METHOD(put_BorderStyle)
  QM_PROXY_METHOD(get_Enabled)
  QM_PROXY_METHOD(put_Enabled)
  QM_PROXY_METHOD(put_Licence)
  QM_PROXY_METHOD(get_PadConnected)
  QM_PROXY_METHOD(get_Version)
  QM_PROXY_METHOD(AboutBox)
  QM_PROXY_METHOD(get_Font)
  QM_PROXY_METHOD(get_InkingPad)
  QM_PROXY_METHOD(get_EnableWizardDisplay)
  QM_PROXY_METHOD(put_EnableWizardDisplay)
  QM_PROXY_METHOD(get_PadWidth)
  QM_PROXY_METHOD(Reserved18)
  QM_PROXY_METHOD(get_PadHeight)
  QM_PROXY_METHOD(Reserved20)
  QM_PROXY_METHOD(get_Zoom)
  QM_PROXY_METHOD(put_Zoom)
  QM_PROXY_METHOD(PadConnect)
  QM_PROXY_METHOD(PadDisconnect)
  QM_PROXY_METHOD(Reset)
  QM_PROXY_METHOD(AddObject)
  QM_PROXY_METHOD(AddPrimitive)
  QM_PROXY_METHOD(GetObjectState)
  QM_PROXY_METHOD(SetEventHandler)
  QM_PROXY_METHOD(Display)
  QM_PROXY_METHOD(FireClick)
  QM_PROXY_METHOD(GetProperty)
  QM_PROXY_METHOD(SetProperty)
QM_PROXY_END

QM_PROXY_BEGIN(QmWizCOMLib::IInputObj)
  QM_PROXY_METHOD(get_MinLength)
  QM_PROXY_METHOD(put_MinLength)
  QM_PROXY_METHOD(get_MaxLength)
  QM_PROXY_METHOD(put_MaxLength)
  QM_PROXY_METHOD(get_Text)
  QM_PROXY_METHOD(get_Data)
  QM_PROXY_METHOD(get_EncryptionType)
  QM_PROXY_METHOD(Clear)
  QM_PROXY_METHOD(SetEncryption)
  QM_PROXY_METHOD(GetProperty)
  QM_PROXY_METHOD(SetProperty)
QM_PROXY_END

QM_PROXY_BEGIN(QmWizCOMLib::IObjectOptions)
  QM_PROXY_METHOD(GetProperty)
  QM_PROXY_METHOD(SetProperty)
QM_PROXY_END
