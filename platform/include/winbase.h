/* The kernel API of the Win32 subset: one header per API set, as Windows has. */
#pragma once
#include "minwinbase.h"
#include "winerror.h"
#include "errhandlingapi.h"
#include "synchapi.h"
#include "processthreadsapi.h"
#include "processenv.h"
#include "fileapi.h"
#include "libloaderapi.h"
#include "debugapi.h"
#include "heapapi.h"
#include "sysinfoapi.h"
#include "timezoneapi.h"
#include "stringapiset.h"
#if __has_include("_qm_formatmessage.h")
#  include "_qm_formatmessage.h"
#endif
