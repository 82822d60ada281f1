/* Debugger output. Here the strings go to the sinks described in
 * docs/debug-output.md (a file or socket named by QM_DEBUG_OUTPUT, and the
 * qmdbgview viewer); with none of them present they go nowhere. */
#pragma once
#include "minwinbase.h"

QM_BEGIN_DECLS
WINBASEAPI void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
WINBASEAPI void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
/* TRUE while a debugger (a tracing process such as gdb) is attached. */
WINBASEAPI BOOL WINAPI IsDebuggerPresent(void);
QM_END_DECLS

#ifdef UNICODE
#  define OutputDebugString OutputDebugStringW
#else
#  define OutputDebugString OutputDebugStringA
#endif
