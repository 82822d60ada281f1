/* The registry API: keys, values and change notification.
 * Keys and values live in .reg text files under a root directory (see
 * docs/registry.md); the API is Windows' own. */
#pragma once
#include "minwinbase.h"

/* Declares calls that hang off an HKEY, which is either a predefined key or one obtained by
   opening or creating a subkey and later given to RegCloseKey. Each function returns its status
   directly as an LSTATUS, with results going through pointer parameters. Only the wide functions
   are declared, and the unsuffixed names map to them when UNICODE is defined. */
typedef LONG LSTATUS;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

/* The predefined keys, with Windows' handle values. */
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
/* Going through the signed LONG extends the sign, so on a 64-bit machine the handle is
   0xFFFFFFFF80000001, not 0x80000001. Compare against the macro instead of a bare number. */
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000004))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))
#define HKEY_DYN_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000006))
#define HKEY_CURRENT_USER_LOCAL_SETTINGS ((HKEY)(ULONG_PTR)((LONG)0x80000007))

#ifndef REG_OPTION_CREATE_LINK
#  define REG_OPTION_CREATE_LINK 0x00000002L
#endif
#ifndef REG_OPTION_BACKUP_RESTORE
#  define REG_OPTION_BACKUP_RESTORE 0x00000004L
#endif
#ifndef REG_OPTION_OPEN_LINK
#  define REG_OPTION_OPEN_LINK 0x00000008L
#endif
#ifndef REG_NOTIFY_THREAD_AGNOSTIC
#  define REG_NOTIFY_THREAD_AGNOSTIC 0x10000000L
#endif
#ifndef REG_LEGAL_CHANGE_FILTER
/* Combines to 0x1000000F: the four change kinds plus the thread-agnostic flag, which modifies the
   call and is not a kind of change. */
#  define REG_LEGAL_CHANGE_FILTER                                                                          \
    (REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET |                  \
     REG_NOTIFY_CHANGE_SECURITY | REG_NOTIFY_THREAD_AGNOSTIC)
#endif

/* RegGetValueW flags. */
#define RRF_RT_REG_NONE 0x00000001
#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_REG_EXPAND_SZ 0x00000004
#define RRF_RT_REG_BINARY 0x00000008
#define RRF_RT_REG_DWORD 0x00000010
/* Up to REG_DWORD the flag is 1 shifted left by the value type, but not from here on: REG_MULTI_SZ
   is 7 while its flag is 0x20. Translate types by name, not by shifting. */
#define RRF_RT_REG_MULTI_SZ 0x00000020
#define RRF_RT_REG_QWORD 0x00000040
/* Admits REG_BINARY besides REG_DWORD (0x18 in all), so a caller who needs the strict type must
   pass RRF_RT_REG_DWORD. */
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000ffff
#define RRF_SUBKEY_WOW6464KEY 0x00010000
#define RRF_SUBKEY_WOW6432KEY 0x00020000
/* Covers both view flags, to isolate them from the rest of dwFlags. */
#define RRF_WOW64_MASK 0x00030000
#define RRF_NOEXPAND 0x10000000
#define RRF_ZEROONFAILURE 0x20000000

QM_BEGIN_DECLS
WINADVAPI LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                       PHKEY phkResult);
WINADVAPI LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
/* LPSECURITY_ATTRIBUTES is a pointer typedef, so the const protects the pointer and not the
   struct. Through lpdwDisposition the caller learns whether the key is new (REG_CREATED_NEW_KEY)
   or was there before (REG_OPENED_EXISTING_KEY). */
WINADVAPI LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                         DWORD dwOptions, REGSAM samDesired,
                                         const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                         LPDWORD lpdwDisposition);
WINADVAPI LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
WINADVAPI LSTATUS WINAPI RegCloseKey(HKEY hKey);
WINADVAPI LSTATUS WINAPI RegFlushKey(HKEY hKey);
/* Maps a predefined key to another open key for the whole process (the
 * handle may be closed afterwards); hNewHKey null maps it back. */
WINADVAPI LSTATUS WINAPI RegOverridePredefKey(HKEY hKey, HKEY hNewHKey);
WINADVAPI LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
WINADVAPI LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
/* lpcchName counts characters, not bytes. It is both input and output, so set it back to the
   buffer's capacity before each call of an enumeration loop. */
WINADVAPI LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                       LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                       PFILETIME lpftLastWriteTime);
WINADVAPI LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                          LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                          LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                          LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                          PFILETIME lpftLastWriteTime);

/* lpcbData counts bytes, so a WCHAR buffer of 260 elements is passed as 520. */
WINADVAPI LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                          LPBYTE lpData, LPDWORD lpcbData);
WINADVAPI LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags,
                                      LPDWORD pdwType, PVOID pvData, LPDWORD pcbData);
/* cbData is in bytes and, for string types, includes the terminator: the two-character string "ab"
   takes 6. */
WINADVAPI LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                        const BYTE *lpData, DWORD cbData);
WINADVAPI LSTATUS WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD cbData);
/* The size is a PLONG here, unlike the LPDWORD of RegQueryValueExW, so a DWORD variable does not
   fit without a cast. */
WINADVAPI LSTATUS WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData);
WINADVAPI LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
/* Two units meet in one call: lpcchValueName counts characters and lpcbData counts bytes. */
WINADVAPI LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                       LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

/* Asynchronous notification signals hEvent once per call, at the first change
 * after it (or when hKey is closed); synchronous notification returns then. */
WINADVAPI LSTATUS WINAPI RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter,
                                                 HANDLE hEvent, BOOL fAsynchronous);
QM_END_DECLS

#ifdef UNICODE
#  define RegOpenKeyEx RegOpenKeyExW
#  define RegOpenKey RegOpenKeyW
#  define RegCreateKeyEx RegCreateKeyExW
#  define RegCreateKey RegCreateKeyW
#  define RegDeleteKey RegDeleteKeyW
#  define RegDeleteTree RegDeleteTreeW
#  define RegEnumKeyEx RegEnumKeyExW
#  define RegQueryInfoKey RegQueryInfoKeyW
#  define RegQueryValueEx RegQueryValueExW
#  define RegGetValue RegGetValueW
#  define RegSetValueEx RegSetValueExW
#  define RegSetValue RegSetValueW
#  define RegQueryValue RegQueryValueW
#  define RegDeleteValue RegDeleteValueW
#  define RegEnumValue RegEnumValueW
#endif
