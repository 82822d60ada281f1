/*
 * Keeps a separate error code for each thread, ERROR_SUCCESS until first set.
 */
#include <windows.h>

#include "base/api_entry.h"

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}

QM_API DWORD WINAPI GetLastError(void) { return last_error; }

QM_API void WINAPI SetLastError(DWORD dwErrCode) { last_error = dwErrCode; }
