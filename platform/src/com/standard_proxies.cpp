// Proxies of the standard interfaces that objects of other apartments are
// reached through. (IUnknown is every proxy's identity; error objects,
// the GIT and the layer's streams are free-threaded and never proxied.)
#include <windows.h>

#include <ocidl.h>
#include <qm/com_proxy.h>

// Declares proxies for standard COM interfaces, one block per interface. proxy_manager can hand
// out an interface only when find_proxy knows its IID, so one that has no proxy registered here or
// by a component library fails with E_NOINTERFACE, even if the object implements it. The entries
// follow the order in which the Windows headers declare the methods, and IStream repeats Read and
// Write, which it inherits from ISequentialStream. The IUnknown methods are not listed, as they
// belong to the shared identity. The IDispatch and IFontDisp blocks name no methods; IFontDisp
// adds none of its own to IDispatch.
QM_PROXY_BEGIN(IDispatch)
QM_PROXY_END

QM_PROXY_BEGIN(ISupportErrorInfo)
  QM_PROXY_METHOD(InterfaceSupportsErrorInfo)
QM_PROXY_END

QM_PROXY_BEGIN(IClassFactory)
  QM_PROXY_METHOD(CreateInstance, qm::com::outer<0>)
  QM_PROXY_METHOD(LockServer)
QM_PROXY_END

QM_PROXY_BEGIN(IErrorInfo)
  QM_PROXY_METHOD(GetGUID)
  QM_PROXY_METHOD(GetSource)
  QM_PROXY_METHOD(GetDescription)
  QM_PROXY_METHOD(GetHelpFile)
  QM_PROXY_METHOD(GetHelpContext)
QM_PROXY_END

QM_PROXY_BEGIN(ICreateErrorInfo)
  QM_PROXY_METHOD(SetGUID)
  QM_PROXY_METHOD(SetSource)
  QM_PROXY_METHOD(SetDescription)
  QM_PROXY_METHOD(SetHelpFile)
  QM_PROXY_METHOD(SetHelpContext)
QM_PROXY_END

QM_PROXY_BEGIN(ISequentialStream)
  QM_PROXY_METHOD(Read)
  QM_PROXY_METHOD(Write)
QM_PROXY_END

QM_PROXY_BEGIN(IStream)
  QM_PROXY_METHOD(Read)
  QM_PROXY_METHOD(Write)
  QM_PROXY_METHOD(Seek)
  QM_PROXY_METHOD(SetSize)
  QM_PROXY_METHOD(CopyTo)
  QM_PROXY_METHOD(Commit)
  QM_PROXY_METHOD(Revert)
  QM_PROXY_METHOD(LockRegion)
  QM_PROXY_METHOD(UnlockRegion)
  QM_PROXY_METHOD(Stat)
  QM_PROXY_METHOD(Clone)
QM_PROXY_END

QM_PROXY_BEGIN(IFont)
  QM_PROXY_METHOD(get_Name)
  QM_PROXY_METHOD(put_Name)
  QM_PROXY_METHOD(get_Size)
  QM_PROXY_METHOD(put_Size)
  QM_PROXY_METHOD(get_Bold)
  QM_PROXY_METHOD(put_Bold)
  QM_PROXY_METHOD(get_Italic)
  QM_PROXY_METHOD(put_Italic)
  QM_PROXY_METHOD(get_Underline)
  QM_PROXY_METHOD(put_Underline)
  QM_PROXY_METHOD(get_Strikethrough)
  QM_PROXY_METHOD(put_Strikethrough)
  QM_PROXY_METHOD(get_Weight)
  QM_PROXY_METHOD(put_Weight)
  QM_PROXY_METHOD(get_Charset)
  QM_PROXY_METHOD(put_Charset)
  QM_PROXY_METHOD(get_hFont)
  QM_PROXY_METHOD(Clone)
  QM_PROXY_METHOD(IsEqual)
  QM_PROXY_METHOD(SetRatio)
  QM_PROXY_METHOD(QueryTextMetrics)
  QM_PROXY_METHOD(AddRefHfont)
  QM_PROXY_METHOD(ReleaseHfont)
  QM_PROXY_METHOD(SetHdc)
QM_PROXY_END

QM_PROXY_BEGIN(IFontDisp)
QM_PROXY_END
