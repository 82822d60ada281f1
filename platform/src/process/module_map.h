// The modules mapped into the process, as the dynamic loader lists them.
// A module's handle (HMODULE) is the address of its first mapped byte, its
// ELF header, as a Windows module handle is the address of its PE header.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::process {

struct loaded_module {
  HMODULE base;
  std::string path;  // absolute; the program's own path for the program
  bool is_program;
};

std::vector<loaded_module> loaded_modules();
std::optional<loaded_module> module_containing(const void *address);
std::optional<loaded_module> module_at(HMODULE base);
loaded_module program_module();
// libqmwin itself.
loaded_module layer_module();

}  // namespace qm::process
