/* The calling thread's last-error code, and ending the process. */
#pragma once
#include "minwinbase.h"

QM_BEGIN_DECLS
WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI void WINAPI SetLastError(DWORD dwErrCode);

/* Writes the message to the standard error stream and ends the process
 * abnormally (SIGABRT); no DllMain or static destructor runs. */
WINBASEAPI void WINAPI FatalAppExitA(UINT uAction, LPCSTR lpMessageText);
WINBASEAPI void WINAPI FatalAppExitW(UINT uAction, LPCWSTR lpMessageText);

/* Ends the process normally (processthreadsapi.h on Windows): every loaded
 * module receives DLL_PROCESS_DETACH, then the static destructors run. */
WINBASEAPI void WINAPI ExitProcess(UINT uExitCode);
QM_END_DECLS

#ifdef UNICODE
#  define FatalAppExit FatalAppExitW
#else
#  define FatalAppExit FatalAppExitA
#endif
