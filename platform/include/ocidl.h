/* OLE control interfaces: the standard font (IFont, IFontDisp). */
#pragma once
#include "oaidl.h"

/* Text metrics belong to GDI; the font interface only passes them through. */
struct tagTEXTMETRICW;
/* Left incomplete here, so pointers to it can be passed around, but reading its fields or taking
   its size needs the full GDI definition. */
typedef struct tagTEXTMETRICW TEXTMETRICW;
typedef TEXTMETRICW TEXTMETRICOLE, *LPTEXTMETRICOLE;

DEFINE_GUID(IID_IFont, 0xBEF6E002, 0xA874, 0x101A, 0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB);
DEFINE_GUID(IID_IFontDisp, 0xBEF6E003, 0xA874, 0x101A, 0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB);

struct IFont : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR *pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
  /* CY is a fixed-point number scaled by 10,000, so a size of 8.25 points is stored as 82500. */
  virtual HRESULT STDMETHODCALLTYPE get_Size(CY *pSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Size(CY size) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bold(BOOL *pBold) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Bold(BOOL bold) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Italic(BOOL *pItalic) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Italic(BOOL italic) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Underline(BOOL *pUnderline) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Underline(BOOL underline) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Strikethrough(BOOL *pStrikethrough) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Strikethrough(BOOL strikethrough) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Weight(SHORT *pWeight) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Weight(SHORT weight) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Charset(SHORT *pCharset) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Charset(SHORT charset) = 0;
  /* The handle still belongs to the font object, so the caller must not delete it. */
  virtual HRESULT STDMETHODCALLTYPE get_hFont(HFONT *phFont) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IFont **ppFont) = 0;
  /* Equal fonts give S_OK and different ones S_FALSE; SUCCEEDED is true for both. */
  virtual HRESULT STDMETHODCALLTYPE IsEqual(IFont *pFontOther) = 0;
  /* The ratio converts HIMETRIC units (0.01 mm, 2540 to the inch) to logical ones. With 96 and
     2540, a 12-point font, a sixth of an inch, becomes 16 units high. */
  virtual HRESULT STDMETHODCALLTYPE SetRatio(LONG cyLogical, LONG cyHimetric) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryTextMetrics(TEXTMETRICOLE *pTM) = 0;
  /* Keeps a handle from get_hFont valid while the caller uses it; balance each call with
     ReleaseHfont on the same handle. */
  virtual HRESULT STDMETHODCALLTYPE AddRefHfont(HFONT hFont) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReleaseHfont(HFONT hFont) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHdc(HDC hDC) = 0;
};
typedef IFont *LPFONT;
__CRT_UUID_DECL(IFont, 0xBEF6E002, 0xA874, 0x101A, 0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB)

/* The font's properties reached through IDispatch only. */
struct IFontDisp : public IDispatch {};
typedef IFontDisp *LPFONTDISP;
__CRT_UUID_DECL(IFontDisp, 0xBEF6E003, 0xA874, 0x101A, 0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB)
