/* The Win32 subset that the library and its components use. */
#pragma once
#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winnls.h"
#include "winuser.h"
#include "winreg.h"
#if __has_include("_qm_wcrt.h")
#  include "_qm_wcrt.h"
#endif
#if defined(__cplusplus) && !defined(WIN32_LEAN_AND_MEAN)
#  include "ole2.h"
#endif
