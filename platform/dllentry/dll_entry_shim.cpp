// Compiled into every module built with qm_add_module(): the module's last
// static constructor hands its DllMain, if it defines one, to libqmwin,
// which then runs it as Windows' loader would. Keep this source last among
// the module's sources: its constructor must run after theirs.
#include "dll_entry_abi.h"

// Weak: a module without DllMain still links, and the reference is null.
extern "C" __attribute__((weak, visibility("hidden"))) BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);
extern "C" void *__dso_handle;

namespace {

__attribute__((constructor)) void qm_module_entry_shim() {
  if (DllMain) qm_module_attach(reinterpret_cast<const void *>(&qm_module_entry_shim), DllMain, &__dso_handle);
}

}  // namespace
