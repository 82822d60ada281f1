/* The folders that hold this process's registry hives (not a Windows
 * header: Windows keeps its hives itself): the user's (HKEY_CURRENT_USER,
 * HKEY_USERS) and the machine's (HKEY_LOCAL_MACHINE).
 *
 * Exported by the layer's registry module ("advapi32.dll"), so that code
 * written for Windows finds it with GetProcAddress and, on Windows, finds
 * nothing:
 *
 *   DWORD (WINAPI *get_root)(LPWSTR, DWORD) = ...GetProcAddress(
 *       GetModuleHandleW(L"advapi32.dll"), "QmGetRegistryRootW");
 *
 * Both answer as GetEnvironmentVariableW: the length without the terminator
 * when the folder fits nSize units, else the size needed with it. The
 * folders are fixed at the process's first registry call: the user's is
 * QM_REGISTRY_ROOT, else $XDG_CONFIG_HOME/qmwin/registry, else
 * ~/.config/qmwin/registry; the machine's is QM_MACHINE_REGISTRY_ROOT, else
 * QM_REGISTRY_ROOT (one folder for all, a registry of its own), else
 * /var/lib/qmwin/registry.
 */
#pragma once
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

WINBASEAPI DWORD WINAPI QmGetRegistryRootW(LPWSTR lpBuffer, DWORD nSize);
WINBASEAPI DWORD WINAPI QmGetMachineRegistryRootW(LPWSTR lpBuffer, DWORD nSize);

#ifdef __cplusplus
}
#endif
