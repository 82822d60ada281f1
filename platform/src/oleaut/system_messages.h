// The English texts of the system's messages: Win32 error codes and the
// HRESULTs of COM and OLE Automation, each ending in "\r\n" as Windows'
// message table has them.
#pragma once
#include <windows.h>

namespace qm::oleaut {

// The text of a message id, or null when the system has none. An HRESULT
// of FACILITY_WIN32 has the text of its Win32 code.
const char16_t *system_message(DWORD id);

}  // namespace qm::oleaut
