/* Modules (shared libraries) and the DLL entry point. A Windows-style name
 * "name.dll" (or "name") finds libname.so or name.so, beside the program,
 * beside the layer's own library, then along the dynamic loader's search
 * path (docs/files.md); see
 * docs/dll-entry.md for what DllMain receives and when. A module handle is
 * the address at which the module is mapped. */
#pragma once
#include "minwinbase.h"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_REQUIRE_SIGNED_TARGET 0x00000080
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
#define LOAD_LIBRARY_SAFE_CURRENT_DIRS 0x00002000

#ifndef IS_INTRESOURCE
#  define IS_INTRESOURCE(_r) ((((ULONG_PTR)(_r)) >> 16) == 0)
#endif
#ifndef MAKEINTRESOURCEA
#  define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#endif

QM_BEGIN_DECLS
WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
/* hFile must be NULL. The data-file forms (LOAD_LIBRARY_AS_DATAFILE*,
 * LOAD_LIBRARY_AS_IMAGE_RESOURCE) fail with ERROR_NOT_SUPPORTED; the search
 * and other flags are accepted and do not change the search. */
WINBASEAPI HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE hLibModule);
/* By name only; the module's own exports, not those of its dependencies. */
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
WINBASEAPI BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
QM_END_DECLS

/* The entry point a module may define. Declared here with C linkage and
 * hidden visibility so that each module's definition binds to its own entry
 * shim (cmake/QmModule.cmake) and to no other module's. */
QM_EXTERN_C __attribute__((visibility("hidden"))) BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason,
                                                                      LPVOID lpvReserved);

#ifdef UNICODE
#  define LoadLibrary LoadLibraryW
#  define LoadLibraryEx LoadLibraryExW
#  define GetModuleHandle GetModuleHandleW
#  define GetModuleFileName GetModuleFileNameW
#endif
