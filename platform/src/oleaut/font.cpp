/*
 * Implements a COM font object that only stores property values, together with the exported
 * function that creates it. One mutex guards the properties, the ratio and the device context
 * handle; it is not recursive, so no method calls another locking method while holding it. Work
 * that spans several properties, such as cloning and comparing, starts from a copy made by
 * snapshot. A new font begins with one reference, which the creating function drops once
 * QueryInterface has added the caller's own.
 */
#include "oleaut/font.h"

#include <oleauto.h>

#include <new>

#include "base/api_entry.h"
#include "base/api_guard.h"

namespace qm::oleaut {

namespace {
// Windows reports a font as bold from a weight above 550 on.
constexpr SHORT bold_threshold = 550;
}  // namespace

// The whole set is copied under the lock, so the caller gets values that belong together and can
// then call other fonts, or this one, without holding it.
font_properties standard_font::snapshot() const {
  std::lock_guard<std::mutex> hold(lock_);
  return props_;
}

HRESULT standard_font::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown is answered with the IFont pointer whichever interface was asked. The object has two
  // IUnknown bases, and COM compares that pointer to tell whether two interfaces belong to one
  // object.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFont)) {
    *ppv = static_cast<IFont *>(this);
  } else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IFontDisp)) {
    *ppv = static_cast<IFontDisp *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG standard_font::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG standard_font::Release() {
  // The release half publishes this thread's writes and the acquire half lets the last owner see
  // those of the others before the object is deleted.
  ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (!left) delete this;
  return left;
}

HRESULT standard_font::get_Name(BSTR *pName) {
  if (!pName) return E_POINTER;
  // The length is passed explicitly, so a name with embedded nulls comes back whole. The caller
  // owns the string and frees it with SysFreeString.
  std::lock_guard<std::mutex> hold(lock_);
  *pName = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(props_.name.data()), UINT(props_.name.size()));
  return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT standard_font::put_Name(BSTR name) {
  if (!name) return CTL_E_INVALIDPROPERTYVALUE;
  // The length comes from the BSTR's own prefix, so the argument must be a real BSTR and not a
  // plain wide string. The copy is made before locking to keep the allocation outside the lock.
  std::u16string value(reinterpret_cast<const char16_t *>(name), SysStringLen(name));
  std::lock_guard<std::mutex> hold(lock_);
  props_.name = std::move(value);
  return S_OK;
}

#define QM_FONT_GETTER(method, type, field)        \
  HRESULT standard_font::method(type *out) {        \
    if (!out) return E_POINTER;                     \
    std::lock_guard<std::mutex> hold(lock_);        \
    *out = props_.field;                            \
    return S_OK;                                    \
  }
// Values are stored as given, without a range check. Clone and IsEqual therefore see exactly what
// the setter received.
#define QM_FONT_SETTER(method, type, field)         \
  HRESULT standard_font::method(type value) {       \
    std::lock_guard<std::mutex> hold(lock_);        \
    props_.field = value;                           \
    return S_OK;                                    \
  }

QM_FONT_GETTER(get_Size, CY, size)
QM_FONT_SETTER(put_Size, CY, size)
QM_FONT_GETTER(get_Italic, BOOL, italic)
QM_FONT_SETTER(put_Italic, BOOL, italic)
QM_FONT_GETTER(get_Underline, BOOL, underline)
QM_FONT_SETTER(put_Underline, BOOL, underline)
QM_FONT_GETTER(get_Strikethrough, BOOL, strikethrough)
QM_FONT_SETTER(put_Strikethrough, BOOL, strikethrough)
QM_FONT_GETTER(get_Weight, SHORT, weight)
QM_FONT_SETTER(put_Weight, SHORT, weight)
QM_FONT_GETTER(get_Charset, SHORT, charset)
QM_FONT_SETTER(put_Charset, SHORT, charset)

HRESULT standard_font::get_Bold(BOOL *pBold) {
  if (!pBold) return E_POINTER;
  // Bold is not stored but read from the weight: 550 gives FALSE, 551 gives TRUE.
  std::lock_guard<std::mutex> hold(lock_);
  *pBold = props_.weight > bold_threshold;
  return S_OK;
}

HRESULT standard_font::put_Bold(BOOL bold) {
  std::lock_guard<std::mutex> hold(lock_);
  // This overwrites the exact weight. A font of weight 900 set to bold reads back as 700, and
  // clearing bold gives 400.
  props_.weight = bold ? FW_BOLD : FW_NORMAL;
  return S_OK;
}

HRESULT standard_font::get_hFont(HFONT *phFont) {
  if (!phFont) return E_POINTER;
  *phFont = nullptr;
  return E_NOTIMPL;
}

// Only the properties are carried over. The ratio and device context of the clone start at their
// defaults, and its single reference belongs to the caller.
HRESULT standard_font::Clone(IFont **ppFont) {
  if (!ppFont) return E_POINTER;
  *ppFont = new (std::nothrow) standard_font(snapshot());
  return *ppFont ? S_OK : E_OUTOFMEMORY;
}

HRESULT standard_font::IsEqual(IFont *pFontOther) {
  if (!pFontOther) return E_POINTER;
  // No lock is held from here on, because the other font may be this very object and its getters
  // take the same lock.
  font_properties mine = snapshot();
  font_properties theirs;
  BSTR name = nullptr;
  if (FAILED(pFontOther->get_Name(&name))) return S_FALSE;
  theirs.name.assign(reinterpret_cast<const char16_t *>(name), SysStringLen(name));
  SysFreeString(name);
  // The other font may be a different implementation, so it is read through IFont alone. A getter
  // that fails makes the fonts unequal instead of failing the call.
  if (FAILED(pFontOther->get_Size(&theirs.size)) || FAILED(pFontOther->get_Weight(&theirs.weight)) ||
      FAILED(pFontOther->get_Charset(&theirs.charset)) || FAILED(pFontOther->get_Italic(&theirs.italic)) ||
      FAILED(pFontOther->get_Underline(&theirs.underline)) ||
      FAILED(pFontOther->get_Strikethrough(&theirs.strikethrough)))
    return S_FALSE;
  return mine.name == theirs.name && mine.size.int64 == theirs.size.int64 && mine.weight == theirs.weight &&
                 mine.charset == theirs.charset && mine.italic == theirs.italic &&
                 mine.underline == theirs.underline && mine.strikethrough == theirs.strikethrough
             ? S_OK
             : S_FALSE;
}

HRESULT standard_font::SetRatio(LONG cyLogical, LONG cyHimetric) {
  if (!cyLogical || !cyHimetric) return E_FAIL;
  // Both halves change under one lock, so the ratio is never left half updated.
  std::lock_guard<std::mutex> hold(lock_);
  ratio_logical_ = cyLogical;
  ratio_himetric_ = cyHimetric;
  return S_OK;
}

HRESULT standard_font::QueryTextMetrics(TEXTMETRICOLE *pTM) {
  if (!pTM) return E_POINTER;
  return E_NOTIMPL;
}

// No HFONT is ever handed out, so none is known here.
HRESULT standard_font::AddRefHfont(HFONT hFont) { return hFont ? S_FALSE : E_INVALIDARG; }
HRESULT standard_font::ReleaseHfont(HFONT hFont) { return hFont ? S_FALSE : E_INVALIDARG; }

HRESULT standard_font::SetHdc(HDC hDC) {
  std::lock_guard<std::mutex> hold(lock_);
  hdc_ = hDC;
  return S_OK;
}

}  // namespace qm::oleaut

QM_API HRESULT WINAPI OleCreateFontIndirect(LPFONTDESC lpFontDesc, REFIID riid, LPVOID *lplpvObj) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!lplpvObj) return E_POINTER;
    *lplpvObj = nullptr;
    qm::oleaut::font_properties props;
    // Without a descriptor the font is System at 12 points, held as 120000 because CY counts
    // ten-thousandths. Its weight stays 0, which reads as not bold.
    if (!lpFontDesc) {
      props.name = u"System";
      props.size.int64 = 12 * CY_SCALE;
    } else {
      // The size is tested before any other field is read, and it must match exactly.
      if (lpFontDesc->cbSizeofstruct != sizeof(FONTDESC) || !lpFontDesc->lpstrName) return E_INVALIDARG;
      props.name = reinterpret_cast<const char16_t *>(lpFontDesc->lpstrName);
      props.size = lpFontDesc->cySize;
      props.weight = lpFontDesc->sWeight;
      props.charset = lpFontDesc->sCharset;
      props.italic = lpFontDesc->fItalic;
      props.underline = lpFontDesc->fUnderline;
      props.strikethrough = lpFontDesc->fStrikethrough;
    }
    auto *font = new (std::nothrow) qm::oleaut::standard_font(std::move(props));
    if (!font) return E_OUTOFMEMORY;
    // On success the count goes from 1 to 2 and the Release below brings it back to 1, the
    // caller's. If the interface is not supported, that same Release destroys the font.
    HRESULT hr = static_cast<IFont *>(font)->QueryInterface(riid, lplpvObj);
    static_cast<IFont *>(font)->Release();
    return hr;
  });
}
