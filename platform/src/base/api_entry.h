// Every exported function of the layer starts with qm::api_entry(): that is
// how a thread "enters the layer", which is when modules loaded since the
// thread last entered receive their DLL_THREAD_ATTACH (no loader here tells
// modules of new threads). The fast path is one thread-local compare.
#pragma once
#include <atomic>

namespace qm {

// Bumped each time a module with a DllMain is attached.
extern std::atomic<unsigned> module_generation;
// The generation this thread has caught up with.
extern thread_local unsigned thread_module_generation;

void deliver_thread_attach();  // slow path, in process/dll_entry

inline void api_entry() {
  if (thread_module_generation != module_generation.load(std::memory_order_acquire)) deliver_thread_attach();
}

}  // namespace qm
