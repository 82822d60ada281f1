// Per-module state of a component library: its handle (from DllMain) and
// the count of live objects and server locks that DllCanUnloadNow reports.
#pragma once
#include <windows.h>

namespace quillmere::components {

void set_module_handle(HINSTANCE module);
HINSTANCE module_handle();

void lock_module();
void unlock_module();
bool module_in_use();

// Held by every object and by LockServer(TRUE) for as long as they live.
class module_lock {
 public:
  module_lock() { lock_module(); }
  module_lock(const module_lock &) : module_lock() {}
  module_lock &operator=(const module_lock &) = default;
  ~module_lock() { unlock_module(); }
};

}  // namespace quillmere::components
