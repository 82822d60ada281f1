#include "module.h"

#include <atomic>

namespace quillmere::components {

namespace {
HINSTANCE g_module = nullptr;
std::atomic<long> g_locks{0};
}  // namespace

void set_module_handle(HINSTANCE module) { g_module = module; }
HINSTANCE module_handle() { return g_module; }

void lock_module() { g_locks.fetch_add(1, std::memory_order_relaxed); }
void unlock_module() { g_locks.fetch_sub(1, std::memory_order_acq_rel); }
bool module_in_use() { return g_locks.load(std::memory_order_acquire) != 0; }

}  // namespace quillmere::components
