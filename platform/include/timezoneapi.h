/* Conversions between FILETIME and calendar time (both UTC). */
#pragma once
#include "minwinbase.h"

QM_BEGIN_DECLS
/* Fails with ERROR_INVALID_PARAMETER for a FILETIME above 0x7FFFFFFFFFFFFFFF.
 * wDayOfWeek is computed (0 = Sunday). */
WINBASEAPI BOOL WINAPI FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime);
/* Fails with ERROR_INVALID_PARAMETER when a field is out of range (years
 * 1601 to 30827); wDayOfWeek is ignored. */
WINBASEAPI BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime);
QM_END_DECLS
