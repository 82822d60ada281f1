/* Window-manager and module types of the Win32 API. */
#pragma once
#include "winnt.h"

#define WINAPI
#define APIENTRY WINAPI
#define CALLBACK
#define WINAPIV
#define far
#define near
#define FAR
#define NEAR
#define CONST const
#define MAX_PATH 260

#define WINBASEAPI QM_API
#define WINUSERAPI QM_API
#define WINADVAPI QM_API
#define WINOLEAPI_DECL QM_API

/* Pointer-sized, so a message parameter can carry an address through a cast; storing one in a
   DWORD would cut it on a 64-bit machine. */
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef HANDLE HGLOBAL, HLOCAL, GLOBALHANDLE, LOCALHANDLE;
typedef INT_PTR (*FARPROC)(void);
typedef INT_PTR (*NEARPROC)(void);
typedef INT_PTR (*PROC)(void);

DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HGDIOBJ__);
/* Same type as HICON, so the compiler does not tell cursors from icons. */
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef HKEY *PHKEY;
/* A plain void pointer, so HBRUSH, HBITMAP, HFONT and HPEN convert to it implicitly, while C++
   needs a cast to go back. */
typedef void *HGDIOBJ;
typedef DWORD COLORREF;

typedef struct tagPOINT { LONG x; LONG y; } POINT, *PPOINT, *LPPOINT;
typedef struct tagSIZE { LONG cx; LONG cy; } SIZE, *PSIZE, *LPSIZE;
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;
typedef struct _POINTL { LONG x; LONG y; } POINTL, *PPOINTL;
typedef struct _RECTL { LONG left; LONG top; LONG right; LONG bottom; } RECTL, *PRECTL, *LPRECTL;
