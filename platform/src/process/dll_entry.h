// The DLL entry emulation (see docs/dll-entry.md): the registry of attached
// modules, the loader lock, and thread notifications.
#pragma once
#include <windows.h>

namespace qm::process {

// Whether the module at base was refused by its DllMain (PROCESS_ATTACH
// returned FALSE) while it stays mapped; LoadLibraryW then fails.
bool module_refused_attach(HMODULE base);

// DisableThreadLibraryCalls; false when base is not an attached module.
bool disable_thread_calls(HMODULE base);

// From here on modules detach with the process (lpvReserved non-NULL) and
// threads get no further notifications.
void note_process_ending();

}  // namespace qm::process
