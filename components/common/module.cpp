/*
 * Holds the module handle and one interlocked lock count, shared by all threads of the process.
 */
#include "module.h"

namespace quillmere::components {

namespace {
HINSTANCE g_module = nullptr;
LONG volatile g_locks = 0;
}  // namespace

void set_module_handle(HINSTANCE module) { g_module = module; }
HINSTANCE module_handle() { return g_module; }

void lock_module() { InterlockedIncrement(&g_locks); }
void unlock_module() { InterlockedDecrement(&g_locks); }
// Exchanging 0 for 0 reads the count atomically without changing it.
bool module_in_use() { return InterlockedCompareExchange(&g_locks, 0, 0) != 0; }

}  // namespace quillmere::components
