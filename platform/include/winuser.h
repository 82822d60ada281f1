/* Message queues and windows of the Win32 subset: one queue per thread,
 * posted and sent messages, message-only windows and their classes. */
#pragma once
#include "minwinbase.h"
#include "_qm_wsprintf.h"

/* Declares the path of a message through a thread. A registered class names a WNDPROC,
   CreateWindowExW makes a window of that class, and posted messages leave the queue through
   GetMessageW or PeekMessageW as a MSG that DispatchMessageW passes to the procedure. SendMessageW
   instead waits for the procedure's result, and DefWindowProcW takes what a procedure does not
   handle. The class must be registered before its first window is created. */
typedef LRESULT (CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef VOID (CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

/* hwnd is null for a message from PostThreadMessageW; DispatchMessageW then has no window
   procedure to call, so the loop itself must handle it. */
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *NPMSG, *LPMSG;

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *NPWNDCLASSW, *LPWNDCLASSW;

/* Starts with cbSize, which the caller sets to sizeof(WNDCLASSEXW), and ends with hIconSm. The
   leading field shifts the others, so a pointer to this struct cannot stand in for a WNDCLASSW
   pointer. */
typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *NPWNDCLASSEXW, *LPWNDCLASSEXW;

/* lParam of WM_NCCREATE and WM_CREATE points to this struct, and lpCreateParams holds the lpParam
   given to CreateWindowExW. The geometry runs cy, cx, y, x, the reverse of that function's
   arguments, so fill it by name and not by position. */
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

#ifndef MAKEINTATOM
/* Carries a class atom in a string parameter: the WORD cast clears everything above 16 bits, so
   atom 0xC001 becomes the pointer value 0xC001. It must not be dereferenced. */
#  define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef IS_INTRESOURCE
/* True when nothing is set above the low 16 bits, which is how an atom or integer id is told from
   a real string. A null pointer passes the test too. */
#  define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#endif

/* Messages. */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_GETMINMAXINFO 0x0024
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_KEYFIRST 0x0100
/* Shares its value with WM_KEYFIRST, which is a range bound for the message filters; the two
   cannot both be case labels in one switch. */
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_MOUSELAST 0x020E
#define WM_USER 0x0400
/* By the Win32 convention, WM_USER up to 0x7FFF belongs to the window class and WM_APP up to
   0xBFFF to the application, while RegisterWindowMessageW hands out values from 0xC000. */
#define WM_APP 0x8000

/* PeekMessage. */
#define PM_NOREMOVE 0x0000
/* PM_NOREMOVE is zero, so whether a message is to be removed can only be told by testing this bit. */
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

/* Queue status and wake masks. */
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_RAWINPUT 0x0400
#define QS_TOUCH 0x0800
#define QS_POINTER 0x1000
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT | QS_TOUCH | QS_POINTER)
/* Comes to 0x1CBF and leaves out QS_SENDMESSAGE; QS_ALLINPUT adds that bit for 0x1CFF.
   QS_ALLPOSTMESSAGE is in neither and must be asked for separately. */
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
/* The queue masks move to the high word so that they can be combined with PM_REMOVE in one
   wRemoveMsg. PM_QS_POSTMESSAGE, for example, is 0x98 << 16 = 0x980000. */
#define PM_QS_INPUT (QS_INPUT << 16)
#define PM_QS_POSTMESSAGE ((QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16)
#define PM_QS_PAINT (QS_PAINT << 16)
#define PM_QS_SENDMESSAGE (QS_SENDMESSAGE << 16)

/* MsgWaitForMultipleObjectsEx. */
#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
/* Makes the wait return for input that is already queued, even if an earlier peek has seen it;
   without it only new input wakes the thread. */
#define MWMO_INPUTAVAILABLE 0x0004

/* Window long indices. */
#define GWLP_WNDPROC (-4)
/* Negative indices name fixed window fields, while indices from zero up address the extra bytes
   reserved through cbWndExtra. */
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_HINSTANCE GWLP_HINSTANCE
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA

/* Special window handles. */
#define HWND_MESSAGE ((HWND)-3)
#define HWND_BROADCAST ((HWND)0xffff)

/* Window and class styles. */
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
/* WS_OVERLAPPED contributes nothing, being zero, so it cannot be tested for with a mask; the whole
   comes to 0x00CF0000. */
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_NOCLOSE 0x0200
#define CS_GLOBALCLASS 0x4000
#define CW_USEDEFAULT ((int)0x80000000)
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

QM_BEGIN_DECLS
/* Posted and sent messages. */
WINUSERAPI BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
WINUSERAPI BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
/* nExitCode arrives as the wParam of WM_QUIT, which ends a GetMessageW loop. */
WINUSERAPI void WINAPI PostQuitMessage(int nExitCode);
WINUSERAPI LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
WINUSERAPI BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
/* Despite the BOOL there are three outcomes: positive for a message, 0 for WM_QUIT and -1 for an
   error. A loop should test for greater than zero. */
WINUSERAPI BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
WINUSERAPI BOOL WINAPI WaitMessage(void);
WINUSERAPI BOOL WINAPI TranslateMessage(const MSG *lpMsg);
WINUSERAPI LRESULT WINAPI DispatchMessageW(const MSG *lpMsg);
WINUSERAPI DWORD WINAPI GetQueueStatus(UINT flags);
WINUSERAPI DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE *pHandles, BOOL fWaitAll,
                                                  DWORD dwMilliseconds, DWORD dwWakeMask);
/* Has no fWaitAll parameter; waiting for all handles is requested with MWMO_WAITALL in dwFlags. */
WINUSERAPI DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE *pHandles, DWORD dwMilliseconds,
                                                    DWORD dwWakeMask, DWORD dwFlags);
WINUSERAPI UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString);

/* Timers. */
WINUSERAPI UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
/* For a timer set without a window, uIDEvent is the value SetTimer returned, not the nIDEvent
   passed to it. */
WINUSERAPI BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

/* Window classes. */
WINUSERAPI ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass);
WINUSERAPI ATOM WINAPI RegisterClassExW(const WNDCLASSEXW *lpWndClass);
WINUSERAPI BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);

/* Windows. */
WINUSERAPI HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                       int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                       HINSTANCE hInstance, LPVOID lpParam);
WINUSERAPI BOOL WINAPI DestroyWindow(HWND hWnd);
WINUSERAPI BOOL WINAPI IsWindow(HWND hWnd);
WINUSERAPI LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
WINUSERAPI LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
WINUSERAPI LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
WINUSERAPI LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
/* LONG is 32 bits here, so pointer-sized fields such as GWLP_WNDPROC and GWLP_USERDATA need
   GetWindowLongPtrW. */
WINUSERAPI LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
WINUSERAPI LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
WINUSERAPI DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
QM_END_DECLS

#define CreateWindowW(lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam) \
  CreateWindowExW(0L, lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam)

#ifdef UNICODE
typedef WNDCLASSW WNDCLASS;
typedef WNDCLASSEXW WNDCLASSEX;
typedef CREATESTRUCTW CREATESTRUCT;
/* These are plain text macros, so any member or function named PostMessage or GetMessage is
   renamed too wherever this header is in effect with UNICODE defined. */
#  define PostMessage PostMessageW
#  define PostThreadMessage PostThreadMessageW
#  define SendMessage SendMessageW
#  define PeekMessage PeekMessageW
#  define GetMessage GetMessageW
#  define DispatchMessage DispatchMessageW
#  define RegisterWindowMessage RegisterWindowMessageW
#  define RegisterClass RegisterClassW
#  define RegisterClassEx RegisterClassExW
#  define UnregisterClass UnregisterClassW
#  define CreateWindowEx CreateWindowExW
#  define CreateWindow CreateWindowW
#  define DefWindowProc DefWindowProcW
#  define CallWindowProc CallWindowProcW
#  define GetWindowLongPtr GetWindowLongPtrW
#  define SetWindowLongPtr SetWindowLongPtrW
#  define GetWindowLong GetWindowLongW
#  define SetWindowLong SetWindowLongW
#endif
