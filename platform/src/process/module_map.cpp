/*
 * Finds modules by walking the dynamic loader's list and turning matching entries into
 * loaded_module values. The lookups share for_each_mapping and differ in what their visitor tests
 * and when it stops the walk. No module list is cached, so each call sees the modules loaded at
 * that moment. The loader's records are used only during the walk; describe copies what outlives
 * it.
 */
#include "process/module_map.h"

#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

namespace qm::process {
namespace {

struct mapping {
  uintptr_t start;  // first PT_LOAD, page aligned
  const dl_phdr_info *info;
};

uintptr_t page_size() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// ELF lists PT_LOAD segments by ascending address, so the first is the lowest. The mask rounds
// down to a page: with 4096-byte pages, 0x401234 becomes 0x401000.
std::optional<uintptr_t> mapping_start(const dl_phdr_info *info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD) return (info->dlpi_addr + ph.p_vaddr) & ~(page_size() - 1);
  }
  return std::nullopt;
}

// Uses the size in memory, so zero-filled data beyond the file's contents counts. The end is
// exclusive, and an address in a gap between segments belongs to no module.
bool contains(const dl_phdr_info *info, uintptr_t address) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && address >= start && address < start + ph.p_memsz) return true;
  }
  return false;
}

// readlink adds no terminator, so the string is built from the returned length. A failure gives an
// empty path.
std::string program_path() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string{};
}

// A relative name is resolved against the current directory at the time of the call; if that
// fails, it is returned as it was.
std::string absolute(const char *name) {
  if (name[0] == '/') return name;
  char resolved[PATH_MAX];
  return realpath(name, resolved) ? std::string(resolved) : std::string(name);
}

// Calls visit(start, info, is_program) for every module with a file; stops
// when it answers true. The program is the loader's first entry; the
// kernel's vDSO has no file and is left out.
template <class Visit> void for_each_mapping(Visit &&visit) {
  struct context {
    Visit *visit;
    bool first = true;
  } ctx{&visit};
  // The callback has no captures, as a C function pointer requires, so its state travels through
  // data. ctx can live on the stack because the walk ends before this call returns.
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) -> int {
        auto *c = static_cast<context *>(data);
        bool is_program = c->first;
        // Cleared before the skip tests, so a later entry is never taken for the program.
        c->first = false;
        if (!is_program && (!info->dlpi_name || !info->dlpi_name[0])) return 0;
        auto start = mapping_start(info);
        if (!start) return 0;
        return (*c->visit)(*start, info, is_program) ? 1 : 0;
      },
      &ctx);
}

loaded_module describe(uintptr_t start, const dl_phdr_info *info, bool is_program) {
  return {reinterpret_cast<HMODULE>(start), is_program ? program_path() : absolute(info->dlpi_name), is_program};
}

}  // namespace

std::vector<loaded_module> loaded_modules() {
  std::vector<loaded_module> modules;
  for_each_mapping([&](uintptr_t start, const dl_phdr_info *info, bool is_program) {
    modules.push_back(describe(start, info, is_program));
    return false;
  });
  return modules;
}

std::optional<loaded_module> module_containing(const void *address) {
  std::optional<loaded_module> found;
  auto wanted = reinterpret_cast<uintptr_t>(address);
  for_each_mapping([&](uintptr_t start, const dl_phdr_info *info, bool is_program) {
    if (!contains(info, wanted)) return false;
    found = describe(start, info, is_program);
    return true;
  });
  return found;
}

std::optional<loaded_module> module_at(HMODULE base) {
  std::optional<loaded_module> found;
  auto wanted = reinterpret_cast<uintptr_t>(base);
  for_each_mapping([&](uintptr_t start, const dl_phdr_info *info, bool is_program) {
    // Only the exact base matches; an address further inside the module is not a handle.
    if (start != wanted) return false;
    found = describe(start, info, is_program);
    return true;
  });
  return found;
}

loaded_module program_module() {
  std::optional<loaded_module> found;
  for_each_mapping([&](uintptr_t start, const dl_phdr_info *info, bool is_program) {
    found = describe(start, info, is_program);
    // Stops at the first visit, which is the program's. Dereferencing found relies on the program
    // having a loadable segment.
    return true;
  });
  return *found;
}

// The function's own address serves as a point known to lie inside this library.
loaded_module layer_module() { return *module_containing(reinterpret_cast<const void *>(&layer_module)); }

}  // namespace qm::process
