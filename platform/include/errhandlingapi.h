/* The calling thread's last-error code. */
#pragma once
#include "minwinbase.h"

QM_BEGIN_DECLS
WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI void WINAPI SetLastError(DWORD dwErrCode);
QM_END_DECLS
