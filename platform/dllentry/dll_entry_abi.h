/* What a module's entry shim (dll_entry_shim.cpp, compiled into each module
 * by qm_add_module) asks of libqmwin. Not a Windows interface. */
#pragma once
#include <windows.h>

typedef BOOL(WINAPI *qm_dll_main_fn)(HINSTANCE, DWORD, LPVOID);

QM_BEGIN_DECLS
/* Called by the module's last static constructor: registers the module that
 * contains address_in_module, runs dll_main(DLL_PROCESS_ATTACH) under the
 * loader lock and arranges dll_main(DLL_PROCESS_DETACH) to run before the
 * static destructors of the module whose __dso_handle is dso_handle, at its
 * unload or at process end. */
QM_API void qm_module_attach(const void *address_in_module, qm_dll_main_fn dll_main, void *dso_handle);
QM_END_DECLS
