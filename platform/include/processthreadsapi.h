/* Threads, thread-local storage, process and thread identity, and the
 * handle functions shared by every kernel object. */
#pragma once
#include "minwinbase.h"

/* Declares the calls that start and identify threads, manage handles and keep per-thread pointers.
   CreateThread's handle serves ResumeThread and GetExitCodeThread; closing it does not end the
   thread. An index from TlsAlloc serves every thread until TlsFree. */
#define STILL_ACTIVE STATUS_PENDING
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define TLS_MINIMUM_AVAILABLE 64
/* TlsAlloc's failure value; test against this, since index 0 can be a valid slot. */
#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)
#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

QM_BEGIN_DECLS
/* Handles (handleapi on Windows). */
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE hObject);
WINBASEAPI BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                       HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle, DWORD dwDesiredAccess,
                                       BOOL bInheritHandle, DWORD dwOptions);

/* Threads. */
WINBASEAPI HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                      LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                      DWORD dwCreationFlags, LPDWORD lpThreadId);
WINBASEAPI DWORD WINAPI ResumeThread(HANDLE hThread);
WINBASEAPI void WINAPI ExitThread(DWORD dwExitCode);
/* A running thread reports STILL_ACTIVE (259), so a thread that exits with 259 looks alive;
   waiting on the handle tells them apart. */
WINBASEAPI BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
/* A pseudo handle meaning whichever thread uses it; to refer to this thread from another, pass a
   DuplicateHandle copy. */
WINBASEAPI HANDLE WINAPI GetCurrentThread(void);
WINBASEAPI DWORD WINAPI GetCurrentThreadId(void);
WINBASEAPI DWORD WINAPI GetThreadId(HANDLE Thread);
WINBASEAPI BOOL WINAPI SwitchToThread(void);
WINBASEAPI HANDLE WINAPI GetCurrentProcess(void);
WINBASEAPI DWORD WINAPI GetCurrentProcessId(void);

/* Thread-local storage: 1088 slots, as Windows has. */
WINBASEAPI DWORD WINAPI TlsAlloc(void);
WINBASEAPI BOOL WINAPI TlsFree(DWORD dwTlsIndex);
WINBASEAPI LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
WINBASEAPI BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
QM_END_DECLS
