// How a Windows module name becomes shared-library file names.
//
// "name.dll" and "name" (Windows appends ".dll" to a name without an
// extension) stand for libname.so, then name.so, then the name itself; a
// name with another extension ("libx.so", "x.so.1") or ending with a dot
// (Windows' way of saying "no extension") stands only for itself. Where the
// base name has capitals, the lower-case spelling is tried after it, since
// Windows matches module names without regard to case. "prog.exe" also
// names the program file "prog". The names of the
// system DLLs whose functions this layer provides (kernel32.dll,
// user32.dll, ole32.dll, ...) stand for the layer itself.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace qm::process {

struct module_name {
  std::string directory;               // with its trailing '/', empty for a bare name
  std::vector<std::string> file_names;  // in the order they are tried
  bool is_layer = false;               // a system DLL name
};

// Nullopt for a name that cannot name a file (empty, unpaired surrogate).
std::optional<module_name> parse_module_name(const char16_t *name);

}  // namespace qm::process
