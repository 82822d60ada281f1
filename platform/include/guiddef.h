/* GUIDs, interface and class identifiers. */
#pragma once
#include "winnt.h"
#include <string.h>

/* The members add up to 16 bytes (4 + 2 + 2 + 8) with no padding between them, which is what lets
   IsEqualGUID compare two values with one memcmp. */
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID, CLSID, FMTID;
typedef GUID *LPGUID, *LPIID, *LPCLSID;
typedef const GUID *LPCGUID;

#ifdef __cplusplus
/* In C++ the REF types are references and in C they are pointers, so a C caller writes &iid where
   a C++ caller writes iid. */
#  define REFGUID const GUID &
#  define REFIID const IID &
#  define REFCLSID const IID &
#  define REFFMTID const IID &
#else
#  define REFGUID const GUID *
#  define REFIID const IID *
#  define REFCLSID const IID *
#  define REFFMTID const IID *
#endif

/* Constants are defined inline (C++17 inline variables): every module sees
 * one definition and no INITGUID dance is needed. */
#ifdef __cplusplus
#  define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
     inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
/* Supplies the last eight bytes that COM's own identifiers share: 0x00020400, 0, 0 becomes
   00020400-0000-0000-C000-000000000046. */
#  define DEFINE_OLEGUID(name, l, w1, w2) DEFINE_GUID(name, l, w1, w2, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#else
#  define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
     static const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
/* Takes pointers, matching REFGUID in C; GUID values do not compile here. */
#  define IsEqualGUID(a, b) (!memcmp((a), (b), sizeof(GUID)))
#endif

DEFINE_GUID(GUID_NULL, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL
