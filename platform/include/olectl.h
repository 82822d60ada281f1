/* OLE controls: the standard font object, its description and property
 * identifiers. */
#pragma once
#include "ocidl.h"

typedef struct tagFONTDESC {
  UINT cbSizeofstruct;
  LPOLESTR lpstrName;
  CY cySize;
  SHORT sWeight;
  SHORT sCharset;
  BOOL fItalic;
  BOOL fUnderline;
  BOOL fStrikethrough;
} FONTDESC, *LPFONTDESC;

typedef BSTR OLE_NAME;
typedef CY OLE_FONTSIZE;
typedef VARIANT_BOOL OLE_BOOL;

/* Property identifiers of the standard font's dispatch interface. */
#define DISPID_FONT_NAME 0
#define DISPID_FONT_SIZE 2
#define DISPID_FONT_BOLD 3
#define DISPID_FONT_ITALIC 4
#define DISPID_FONT_UNDER 5
#define DISPID_FONT_STRIKE 6
#define DISPID_FONT_WEIGHT 7
#define DISPID_FONT_CHARSET 8
#define DISPID_FONT_CHANGED 9

#ifndef FW_NORMAL
#  define FW_NORMAL 400
#endif
#ifndef FW_BOLD
#  define FW_BOLD 700
#endif

DEFINE_GUID(CLSID_StdFont, 0x0BE35203, 0x8F91, 0x11CE, 0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);

QM_BEGIN_DECLS
WINOLEAUTAPI OleCreateFontIndirect(LPFONTDESC lpFontDesc, REFIID riid, LPVOID *lplpvObj);
QM_END_DECLS
