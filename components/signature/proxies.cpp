// Proxies of the signature library's interfaces, registered when the module
// loads, so that their objects can be called from other apartments. Each
// interface's own operations are listed once; an extension's proxy takes its
// base's list and then its own.
#include <new>

#include <qm/com_proxy.h>

#include "quillmere/com/signature.h"

// M is applied to each name in turn with nothing between the results, so whatever is passed as M
// must expand to something complete in itself, without relying on a comma or semicolon here.
#define IHASH_OPERATIONS(M) \
  M(get_Type) \
  M(put_Type) \
  M(get_Hash) \
  M(Add) \
  M(Clear)

// Seal is not listed: it belongs to the key object's other interface, IQmKeySeal, and passes a
// std::vector pointer.
#define IKEY_OPERATIONS(M) \
  M(get_Type) \
  M(Set)

// These 18 entries also open the lists of both extensions. The order is not uniform: put_SigText
// comes before get_SigText, while the SigData pair has the getter first, so do not tidy it.
#define ISIGOBJ_OPERATIONS(M) \
  M(get_SigData) \
  M(put_SigData) \
  M(put_SigText) \
  M(get_SigText) \
  M(get_IsCaptured) \
  M(get_Width) \
  M(get_Height) \
  M(get_Who) \
  M(get_Why) \
  M(get_When) \
  M(get_AdditionalData) \
  M(get_Ink) \
  M(put_Ink) \
  M(Clear) \
  M(CheckIntegrity) \
  M(CheckSignedData) \
  M(Render) \
  M(RenderRect)

// Only the additions belong here. After the 18 base entries, get_CrossedOut is the 19th operation
// and GetProperty the 23rd.
#define ISIGOBJ2_OPERATIONS(M) \
  M(get_CrossedOut) \
  M(get_ExtraData) \
  M(put_ExtraData) \
  M(SetProperty) \
  M(GetProperty)

// Reserved2 holds the second place of this list, between the two bitmap operations. In the full
// ISigObj3 proxy these three are operations 24 to 26.
#define ISIGOBJ3_OPERATIONS(M) \
  M(RenderBitmap) \
  M(Reserved2) \
  M(ReadEncodedBitmap)

// The number in each reserved name is its place in this list: Refresh is the 28th entry,
// Reserved29 the 29th, and AboutBox follows Reserved56 as the 57th. Adding or dropping an entry
// above them would break that match and move all that follows.
#define ISIGCTL_OPERATIONS(M) \
  M(get_BackColor) \
  M(put_BackColor) \
  M(get_ForeColor) \
  M(put_ForeColor) \
  M(get_BorderStyle) \
  M(put_BorderStyle) \
  M(get_BorderColor) \
  M(put_BorderColor) \
  M(get_BorderWidth) \
  M(put_BorderWidth) \
  M(get_Enabled) \
  M(put_Enabled) \
  M(get_Caption) \
  M(put_Caption) \
  M(get_InkColor) \
  M(put_InkColor) \
  M(get_InkWidth) \
  M(put_InkWidth) \
  M(get_Zoom) \
  M(put_Zoom) \
  M(get_DisplayMode) \
  M(put_DisplayMode) \
  M(put_Licence) \
  M(get_Signature) \
  M(putref_Signature) \
  M(ClearSignature) \
  M(get_Version) \
  M(Refresh) \
  M(Reserved29) \
  M(Reserved30) \
  M(Reserved31) \
  M(Reserved32) \
  M(Reserved33) \
  M(Reserved34) \
  M(Reserved35) \
  M(Reserved36) \
  M(Reserved37) \
  M(Reserved38) \
  M(Reserved39) \
  M(Reserved40) \
  M(Reserved41) \
  M(Reserved42) \
  M(Reserved43) \
  M(Reserved44) \
  M(Reserved45) \
  M(Reserved46) \
  M(Reserved47) \
  M(Reserved48) \
  M(Reserved49) \
  M(Reserved50) \
  M(Reserved51) \
  M(Reserved52) \
  M(Reserved53) \
  M(Reserved54) \
  M(Reserved55) \
  M(Reserved56) \
  M(AboutBox) \
  M(SetProperty) \
  M(GetProperty)

// These follow the control's 59 entries, as operations 60 and 61.
#define ISIGCTL2_OPERATIONS(M) \
  M(get_CaptureTimeout) \
  M(put_CaptureTimeout)

// SetProperty and GetProperty recur in several lists; each proxy names its own interface, so the
// entries do not clash.
#define IDYNAMICCAPTURE_OPERATIONS(M) \
  M(Capture) \
  M(SetProperty) \
  M(GetProperty)

// Placed after the three base entries, as operations 4 and 5.
#define IDYNAMICCAPTURE2_OPERATIONS(M) \
  M(get_Timeout) \
  M(put_Timeout)

// Width, Height and Id have a getter only, so the entries do not fall into regular pairs; there
// are 22 in all.
#define IESEAL_OPERATIONS(M) \
  M(get_URL) \
  M(put_URL) \
  M(get_HAlign) \
  M(put_HAlign) \
  M(get_VAlign) \
  M(put_VAlign) \
  M(get_HScale) \
  M(put_HScale) \
  M(get_VScale) \
  M(put_VScale) \
  M(get_Transparency) \
  M(put_Transparency) \
  M(get_CacheImage) \
  M(put_CacheImage) \
  M(get_Width) \
  M(get_Height) \
  M(get_Name) \
  M(put_Name) \
  M(get_Id) \
  M(Capture) \
  M(SetProperty) \
  M(GetProperty)

// Operations 23 and 24 of the extended proxy.
#define IESEAL2_OPERATIONS(M) \
  M(get_ImageData) \
  M(put_ImageData)

// Passing QM_PROXY_METHOD as M turns each listed name into a proxy method of the interface named
// at the start of the block. In COM an extension's method table begins with its base's methods,
// hence the base list comes first in the blocks below. A change to a base list reaches the proxies
// of its extensions too.
QM_PROXY_BEGIN(QmSigCOMLib::IHash)
  IHASH_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::IKey)
  IKEY_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::ISigObj)
  ISIGOBJ_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::ISigObj2)
  ISIGOBJ_OPERATIONS(QM_PROXY_METHOD)
  ISIGOBJ2_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::ISigObj3)
  ISIGOBJ_OPERATIONS(QM_PROXY_METHOD)
  ISIGOBJ2_OPERATIONS(QM_PROXY_METHOD)
  ISIGOBJ3_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::ISigCtl)
  ISIGCTL_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::ISigCtl2)
  ISIGCTL_OPERATIONS(QM_PROXY_METHOD)
  ISIGCTL2_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::IDynamicCapture)
  IDYNAMICCAPTURE_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::IDynamicCapture2)
  IDYNAMICCAPTURE_OPERATIONS(QM_PROXY_METHOD)
  IDYNAMICCAPTURE2_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::IeSeal)
  IESEAL_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END

QM_PROXY_BEGIN(QmSigCOMLib::IeSeal2)
  IESEAL_OPERATIONS(QM_PROXY_METHOD)
  IESEAL2_OPERATIONS(QM_PROXY_METHOD)
QM_PROXY_END
