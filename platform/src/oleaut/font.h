// The standard OLE font object: IFont and its dispatch interface.
#pragma once
#include <windows.h>
#include <olectl.h>

#include <atomic>
#include <mutex>
#include <string>

namespace qm::oleaut {

// The stored state of a font, copied as one value. The defaults are those of a font whose fields
// nobody has filled in.
struct font_properties {
  std::u16string name;
  // Points in ten-thousandths, so 8.25 points are held as 82500.
  CY size{};
  // Also the only record of boldness: get_Bold and put_Bold work on this field.
  SHORT weight = 0;
  SHORT charset = 0;
  BOOL italic = FALSE;
  BOOL underline = FALSE;
  BOOL strikethrough = FALSE;
  bool operator==(const font_properties &) const = default;
};

// Font properties only: there is no GDI here, so the font is never
// realised (sizes and names are kept as given) and no HFONT exists.
class standard_font final : public IFont, public IFontDisp {
 public:
  // The creator owns the first reference and must give it up through Release.
  explicit standard_font(font_properties props) : props_(std::move(props)) {}

  font_properties snapshot() const;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  // This one override serves both base interfaces, so references taken through IFont and IFontDisp
  // share a single count.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IFont
  HRESULT STDMETHODCALLTYPE get_Name(BSTR *pName) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
  HRESULT STDMETHODCALLTYPE get_Size(CY *pSize) override;
  HRESULT STDMETHODCALLTYPE put_Size(CY size) override;
  HRESULT STDMETHODCALLTYPE get_Bold(BOOL *pBold) override;
  HRESULT STDMETHODCALLTYPE put_Bold(BOOL bold) override;
  HRESULT STDMETHODCALLTYPE get_Italic(BOOL *pItalic) override;
  HRESULT STDMETHODCALLTYPE put_Italic(BOOL italic) override;
  HRESULT STDMETHODCALLTYPE get_Underline(BOOL *pUnderline) override;
  HRESULT STDMETHODCALLTYPE put_Underline(BOOL underline) override;
  HRESULT STDMETHODCALLTYPE get_Strikethrough(BOOL *pStrikethrough) override;
  HRESULT STDMETHODCALLTYPE put_Strikethrough(BOOL strikethrough) override;
  HRESULT STDMETHODCALLTYPE get_Weight(SHORT *pWeight) override;
  HRESULT STDMETHODCALLTYPE put_Weight(SHORT weight) override;
  HRESULT STDMETHODCALLTYPE get_Charset(SHORT *pCharset) override;
  HRESULT STDMETHODCALLTYPE put_Charset(SHORT charset) override;
  HRESULT STDMETHODCALLTYPE get_hFont(HFONT *phFont) override;
  HRESULT STDMETHODCALLTYPE Clone(IFont **ppFont) override;
  HRESULT STDMETHODCALLTYPE IsEqual(IFont *pFontOther) override;
  HRESULT STDMETHODCALLTYPE SetRatio(LONG cyLogical, LONG cyHimetric) override;
  HRESULT STDMETHODCALLTYPE QueryTextMetrics(TEXTMETRICOLE *pTM) override;
  HRESULT STDMETHODCALLTYPE AddRefHfont(HFONT hFont) override;
  HRESULT STDMETHODCALLTYPE ReleaseHfont(HFONT hFont) override;
  HRESULT STDMETHODCALLTYPE SetHdc(HDC hDC) override;

  // IDispatch (font_dispatch.cpp)
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid,
                                          DISPID *rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
                                   VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override;

 private:
  // Private, so a font can neither live on the stack nor be deleted from outside; Release is what
  // ends it.
  ~standard_font() = default;
  // Treats result as uninitialised memory and does not free what it held. On success the caller
  // owns the contents.
  HRESULT get_property(DISPID id, VARIANT *result);
  // Converts value to the property's type by the rules of lcid, then goes through the public
  // setter.
  HRESULT put_property(DISPID id, const VARIANT &value, LCID lcid);

  std::atomic<ULONG> refs_{1};
  // Mutable because the const snapshot locks it too. It is not recursive: a method that holds it
  // must not call a getter, a setter or snapshot.
  mutable std::mutex lock_;
  font_properties props_;
  // An inch has 2540 HIMETRIC units, so until SetRatio is called the ratio stands for 72 logical
  // units to the inch.
  LONG ratio_logical_ = 72;
  LONG ratio_himetric_ = 2540;
  // Kept as a plain handle; the destructor does not release it.
  HDC hdc_ = nullptr;
};

}  // namespace qm::oleaut
