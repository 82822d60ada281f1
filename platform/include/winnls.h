/* Code pages and locale-neutral text: the code-page identifiers and the
 * conversion flags of MultiByteToWideChar / WideCharToMultiByte (declared in
 * stringapiset.h), and the code-page queries. The ANSI and OEM code pages are
 * UTF-8 (65001) on this platform. */
#pragma once
#include "minwinbase.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

/* Results of the CompareString family. */
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

/* IsValidCodePage's sense of installed. */
#define CP_INSTALLED 0x00000001
#define CP_SUPPORTED 0x00000002

QM_BEGIN_DECLS
WINBASEAPI UINT WINAPI GetACP(void);
WINBASEAPI UINT WINAPI GetOEMCP(void);
WINBASEAPI BOOL WINAPI IsValidCodePage(UINT CodePage);
QM_END_DECLS
