/* The COM runtime API: apartments, activation, class registration,
 * marshalling, the task allocator, GUID text and error objects. */
#pragma once
#include "objidl.h"
#include "oaidl.h"

/* COINIT_MULTITHREADED is zero, so it cannot be tested with &; test the 0x2 bit instead. The
   others combine, as 0x2 | 0x4 = 0x6. */
typedef enum tagCOINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

/* The main STA has its own value, so a check for any single-threaded apartment must accept both 0
   and 3. */
typedef enum _APTTYPE {
  APTTYPE_CURRENT = -1,
  APTTYPE_STA = 0,
  APTTYPE_MTA = 1,
  APTTYPE_NA = 2,
  APTTYPE_MAINSTA = 3
} APTTYPE;

typedef enum _APTTYPEQUALIFIER {
  APTTYPEQUALIFIER_NONE = 0,
  APTTYPEQUALIFIER_IMPLICIT_MTA = 1,
  APTTYPEQUALIFIER_NA_ON_MTA = 2,
  APTTYPEQUALIFIER_NA_ON_STA = 3,
  APTTYPEQUALIFIER_NA_ON_IMPLICIT_MTA = 4,
  APTTYPEQUALIFIER_NA_ON_MAINSTA = 5,
  APTTYPEQUALIFIER_APPLICATION_STA = 6
} APTTYPEQUALIFIER;

typedef enum tagCOWAIT_FLAGS {
  COWAIT_DEFAULT = 0,
  COWAIT_WAITALL = 1,
  COWAIT_ALERTABLE = 2,
  COWAIT_INPUTAVAILABLE = 4
} COWAIT_FLAGS;

typedef struct _COSERVERINFO {
  DWORD dwReserved1;
  LPWSTR pwszName;
  void *pAuthInfo;
  DWORD dwReserved2;
} COSERVERINFO;

/* One interface request: the caller fills pIID and sets pItf to null, and the call fills pItf and
   hr. A non-null pItf is a reference the caller releases. */
typedef struct tagMULTI_QI {
  const IID *pIID;
  IUnknown *pItf;
  HRESULT hr;
} MULTI_QI;

/* An object that may be called from any apartment; it is never proxied. */
struct IAgileObject : public IUnknown {};
/* Ties the IID to the type. The interface adds no methods, so answering QueryInterface for this
   IID is all that marks an object as agile. */
__CRT_UUID_DECL(IAgileObject, 0x94ea2b94, 0xe9cc, 0x49e0, 0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90)

typedef HRESULT(STDAPICALLTYPE *LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID *);
/* S_OK means the module may be unloaded and S_FALSE that it may not, so SUCCEEDED() cannot tell
   them apart. */
typedef HRESULT(STDAPICALLTYPE *LPFNCANUNLOADNOW)(void);

#ifndef RPC_S_CALLPENDING
/* The cast narrows to a 32-bit HRESULT; where long is 64 bits, the bare constant would be positive
   and never equal one. */
#  define RPC_S_CALLPENDING _HRESULT_TYPEDEF_(0x80010115L)
#endif
#ifndef RPC_E_INVALID_OBJREF
#  define RPC_E_INVALID_OBJREF _HRESULT_TYPEDEF_(0x8001011DL)
#endif

QM_BEGIN_DECLS

/* Apartments. */
WINOLEAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
/* Balances each successful CoInitializeEx, S_FALSE included; a call that failed must not be
   balanced. */
WINOLEAPI_(void) CoUninitialize(void);
WINOLEAPI CoGetApartmentType(APTTYPE *pAptType, APTTYPEQUALIFIER *pAptQualifier);
WINOLEAPI_(DWORD) CoGetCurrentProcess(void);
WINOLEAPI CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, LPHANDLE pHandles,
                                   LPDWORD lpdwindex);

/* Activation and class objects. */
WINOLEAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv);
/* pResults holds dwCount entries. The call can succeed with some interfaces missing, so check each
   entry's hr. */
WINOLEAPI CoCreateInstanceEx(REFCLSID Clsid, IUnknown *punkOuter, DWORD dwClsCtx, COSERVERINFO *pServerInfo,
                             DWORD dwCount, MULTI_QI *pResults);
WINOLEAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID *ppv);
WINOLEAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                LPDWORD lpdwRegister);
/* Takes the cookie that CoRegisterClassObject stored through lpdwRegister. */
WINOLEAPI CoRevokeClassObject(DWORD dwRegister);
WINOLEAPI CoResumeClassObjects(void);
WINOLEAPI CoSuspendClassObjects(void);
WINOLEAPI_(void) CoFreeUnusedLibraries(void);
WINOLEAPI_(void) CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved);
WINOLEAPI CoDisconnectObject(LPUNKNOWN pUnk, DWORD dwReserved);
WINOLEAPI CoLockObjectExternal(LPUNKNOWN pUnk, BOOL fLock, BOOL fLastUnlockReleases);

/* Marshalling between apartments. */
WINOLEAPI CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM *ppStm);
/* Releases pStm even when it fails, so the caller must not use or release the stream afterwards. */
WINOLEAPI CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID *ppv);
WINOLEAPI CoMarshalInterface(LPSTREAM pStm, REFIID riid, LPUNKNOWN pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                             DWORD mshlflags);
WINOLEAPI CoUnmarshalInterface(LPSTREAM pStm, REFIID riid, LPVOID *ppv);
WINOLEAPI CoReleaseMarshalData(LPSTREAM pStm);
WINOLEAPI CoGetMarshalSizeMax(ULONG *pulSize, REFIID riid, LPUNKNOWN pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                              DWORD mshlflags);
WINOLEAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM *ppstm);

/* The task allocator. */
WINOLEAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb);
/* A null pv allocates, and a zero cb frees pv and returns null. When growing fails, the old block
   stays valid, so keep its pointer until the result is checked. */
WINOLEAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
WINOLEAPI_(void) CoTaskMemFree(LPVOID pv);

/* GUIDs and their text. */
WINOLEAPI CoCreateGuid(GUID *pguid);
WINOLEAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
WINOLEAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
WINOLEAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
/* The string comes from the task allocator; the caller frees it with CoTaskMemFree. */
WINOLEAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR *lplpsz);
WINOLEAPI StringFromIID(REFIID rclsid, LPOLESTR *lplpsz);
/* cchMax and the result count characters with the terminator: 38 of text plus 1 gives 39. A buffer
   too small yields 0. */
WINOLEAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

/* Rich error information (Windows declares these in oleauto.h; they are
 * part of the COM runtime here and visible through either header). */
WINOLEAUTAPI SetErrorInfo(ULONG dwReserved, IErrorInfo *perrinfo);
/* Hands over the thread's error object and clears it, so a second call finds none and returns
   S_FALSE. */
WINOLEAUTAPI GetErrorInfo(ULONG dwReserved, IErrorInfo **pperrinfo);
WINOLEAUTAPI CreateErrorInfo(ICreateErrorInfo **pperrinfo);

QM_END_DECLS
