/* The folder that holds this process's registry hives (not a Windows
 * header: Windows keeps its hives itself).
 *
 * Exported by the layer's registry module ("advapi32.dll"), so that code
 * written for Windows finds it with GetProcAddress and, on Windows, finds
 * nothing:
 *
 *   DWORD (WINAPI *get_root)(LPWSTR, DWORD) = ...GetProcAddress(
 *       GetModuleHandleW(L"advapi32.dll"), "QmGetRegistryRootW");
 *
 * Answers as GetEnvironmentVariableW: the length without the terminator
 * when the folder fits nSize units, else the size needed with it. The folder
 * is fixed at the process's first registry call (QM_REGISTRY_ROOT, else
 * $XDG_CONFIG_HOME/qmwin/registry, else ~/.config/qmwin/registry).
 */
#pragma once
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

WINBASEAPI DWORD WINAPI QmGetRegistryRootW(LPWSTR lpBuffer, DWORD nSize);

#ifdef __cplusplus
}
#endif
