/* The system clock, the tick count and the high-resolution counter. */
#pragma once
#include "minwinbase.h"

QM_BEGIN_DECLS
/* UTC, in 100-nanosecond intervals since 1601-01-01. */
WINBASEAPI void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
WINBASEAPI void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
WINBASEAPI void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
/* Milliseconds since the system started, including time spent suspended. */
WINBASEAPI DWORD WINAPI GetTickCount(void);
WINBASEAPI ULONGLONG WINAPI GetTickCount64(void);

/* The high-resolution counter (profileapi.h on Windows): a monotonic count
 * at a fixed frequency of 10 MHz. */
WINBASEAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount);
WINBASEAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency);
QM_END_DECLS
