// The DLL entry emulation. Modules register from their last static
// constructor (dllentry/dll_entry_shim.cpp). One recursive loader lock
// serialises every DllMain call, as Windows' loader lock does; a DllMain may
// call back into the layer on its own thread.
#include "process/dll_entry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "base/api_entry.h"
#include "dll_entry_abi.h"
#include "kernel/thread.h"
#include "process/module_map.h"

extern "C" int __cxa_atexit(void (*func)(void *), void *arg, void *dso_handle);
extern "C" void *__dso_handle;

namespace qm {
std::atomic<unsigned> module_generation{0};
thread_local unsigned thread_module_generation = 0;
}  // namespace qm

namespace qm::process {
namespace {

struct module_entry {
  unsigned serial;  // attach order; module_generation is the newest serial
  HMODULE base;
  qm_dll_main_fn dll_main;
  bool attached;  // false while PROCESS_ATTACH runs
  bool thread_calls;
};

// The modules a thread has told DllMain about (THREAD_ATTACH, or loaded on
// this thread); they receive THREAD_DETACH when the thread ends.
struct thread_modules {
  std::vector<unsigned> serials;
};

struct loader {
  std::recursive_mutex lock;
  std::vector<module_entry> modules;  // in attach order
  std::vector<HMODULE> refused;       // mapped modules whose attach failed
  unsigned last_serial = 0;
  std::atomic<bool> process_ending{false};

  module_entry *find(unsigned serial) {
    auto it = std::find_if(modules.begin(), modules.end(), [&](const module_entry &m) { return m.serial == serial; });
    return it == modules.end() ? nullptr : &*it;
  }
};

// Never destroyed: modules detach from static destructors at process end,
// in an order relative to this library's own that nothing fixes.
loader &the_loader() {
  static loader *l = new loader;
  return *l;
}

thread_local thread_modules *this_thread = nullptr;
thread_local bool delivering = false;
thread_local bool thread_ending = false;

// The calling thread's list, made on first need. It ends in the kernel's
// thread-exit hook, which runs when the thread ends (not at exit(): threads
// get no THREAD_DETACH when the process ends, as on Windows) and before the
// thread's TLS block goes and its handle is signalled, as on Windows.
thread_modules &thread_list() {
  if (!this_thread) {
    qm::kernel::current_thread();  // the record whose end runs the hook
    this_thread = new thread_modules;
  }
  return *this_thread;
}

bool knows(const thread_modules &t, unsigned serial) {
  return std::find(t.serials.begin(), t.serials.end(), serial) != t.serials.end();
}

BOOL call_dll_main(const module_entry &m, DWORD reason, LPVOID reserved) {
  try {
    return m.dll_main(reinterpret_cast<HINSTANCE>(m.base), reason, reserved);
  } catch (...) {
    return FALSE;
  }
}

void on_thread_end() {
  auto *t = this_thread;
  if (!t) return;
  thread_ending = true;
  loader &l = the_loader();
  if (!l.process_ending.load()) {
    std::lock_guard guard(l.lock);
    for (auto it = t->serials.rbegin(); it != t->serials.rend(); ++it) {
      module_entry *m = l.find(*it);
      if (m && m->attached && m->thread_calls) call_dll_main(*m, DLL_THREAD_DETACH, nullptr);
    }
  }
  this_thread = nullptr;
  delete t;
}

[[maybe_unused]] const bool thread_end_hooked = (qm::kernel::add_thread_exit_hook(on_thread_end), true);

struct detach_arguments {
  unsigned serial;
};

// Runs before the module's static destructors: registered with the module's
// __dso_handle after they were, at dlclose (__cxa_finalize) and at exit.
void detach_module(void *argument) {
  auto *args = static_cast<detach_arguments *>(argument);
  loader &l = the_loader();
  {
    std::lock_guard guard(l.lock);
    if (module_entry *m = l.find(args->serial)) {
      LPVOID reserved = l.process_ending.load() ? reinterpret_cast<LPVOID>(1) : nullptr;
      call_dll_main(*m, DLL_PROCESS_DETACH, reserved);
      std::erase_if(l.modules, [&](const module_entry &e) { return e.serial == args->serial; });
    }
  }
  delete args;
}

struct refused_arguments {
  HMODULE base;
};

void forget_refused(void *argument) {
  auto *args = static_cast<refused_arguments *>(argument);
  loader &l = the_loader();
  {
    std::lock_guard guard(l.lock);
    auto it = std::find(l.refused.begin(), l.refused.end(), args->base);
    if (it != l.refused.end()) l.refused.erase(it);
  }
  delete args;
}

// Registered after each attach with this library's handle, so at exit it
// runs before the detach of every module attached so far.
void mark_process_ending(void *) { the_loader().process_ending.store(true); }

}  // namespace

bool module_refused_attach(HMODULE base) {
  loader &l = the_loader();
  std::lock_guard guard(l.lock);
  return std::find(l.refused.begin(), l.refused.end(), base) != l.refused.end();
}

bool disable_thread_calls(HMODULE base) {
  loader &l = the_loader();
  std::lock_guard guard(l.lock);
  bool found = false;
  for (module_entry &m : l.modules) {
    if (m.base == base) {
      m.thread_calls = false;
      found = true;
    }
  }
  return found;
}

void note_process_ending() { the_loader().process_ending.store(true); }

}  // namespace qm::process

namespace qm {

// A thread entering the layer catches up with the modules attached since it
// last did. It never waits for the loader lock: when another thread holds
// it, the notifications come at a later entry.
void deliver_thread_attach() {
  using namespace qm::process;
  if (delivering || thread_ending) return;
  loader &l = the_loader();
  if (l.process_ending.load()) return;
  std::unique_lock guard(l.lock, std::try_to_lock);
  if (!guard.owns_lock()) return;
  delivering = true;
  unsigned target = module_generation.load(std::memory_order_acquire);
  std::vector<unsigned> pending;
  for (const module_entry &m : l.modules)
    if (m.serial > thread_module_generation && m.serial <= target) pending.push_back(m.serial);
  for (unsigned serial : pending) {
    // Looked up again: a DllMain may have loaded or unloaded modules.
    module_entry *m = l.find(serial);
    if (!m || !m->attached || !m->thread_calls) continue;
    thread_modules &t = thread_list();
    if (knows(t, serial)) continue;
    t.serials.push_back(serial);
    module_entry copy = *m;
    call_dll_main(copy, DLL_THREAD_ATTACH, nullptr);
  }
  thread_module_generation = target;
  delivering = false;
}

}  // namespace qm

using namespace qm::process;

QM_API void qm_module_attach(const void *address_in_module, qm_dll_main_fn dll_main, void *dso_handle) {
  auto module = module_containing(address_in_module);
  if (!module || !dll_main) return;
  loader &l = the_loader();
  std::lock_guard guard(l.lock);
  unsigned serial = ++l.last_serial;
  l.modules.push_back({serial, module->base, dll_main, false, true});
  // The loading thread gets no THREAD_ATTACH but does get THREAD_DETACH.
  thread_list().serials.push_back(serial);
  module_entry copy = l.modules.back();
  if (!call_dll_main(copy, DLL_PROCESS_ATTACH, nullptr)) {
    // As Windows' C runtime does: a refused attach is followed by the detach.
    call_dll_main(copy, DLL_PROCESS_DETACH, nullptr);
    std::erase_if(l.modules, [&](const module_entry &e) { return e.serial == serial; });
    l.refused.push_back(module->base);
    __cxa_atexit(forget_refused, new refused_arguments{module->base}, dso_handle);
    return;
  }
  if (module_entry *m = l.find(serial)) m->attached = true;
  unsigned newest = qm::module_generation.load();
  while (serial > newest && !qm::module_generation.compare_exchange_weak(newest, serial)) {
  }
  __cxa_atexit(detach_module, new detach_arguments{serial}, dso_handle);
  __cxa_atexit(mark_process_ending, nullptr, &__dso_handle);
}
