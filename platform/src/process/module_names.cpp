/*
 * Turns a Windows module name into file names in order of preference. The name is converted to
 * UTF-8 and split at its last slash; its ending then decides whether it becomes a stem, expanded
 * into library spellings, or stands literally. add_unique drops repeats and keeps the earliest
 * place.
 */
#include "process/module_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "text/utf.h"

namespace qm::process {
namespace {

std::string lower(std::string s) {
  // The parameter is unsigned because tolower is undefined for negative values other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool is_system_dll(const std::string &stem) {
  static constexpr std::array<std::string_view, 8> names = {"kernel32", "kernelbase", "ntdll",   "user32",
                                                             "advapi32", "ole32",      "oleaut32", "combase"};
  std::string l = lower(stem);
  return std::find(names.begin(), names.end(), l) != names.end();
}

void add_unique(std::vector<std::string> &names, std::string name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

}  // namespace

std::optional<module_name> parse_module_name(const char16_t *name) {
  if (!name || !*name) return std::nullopt;
  auto utf8 = qm::text::utf16_to_utf8_strict(name);
  if (!utf8) return std::nullopt;
  std::string path = *utf8;
  std::replace(path.begin(), path.end(), '\\', '/');

  module_name result;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    // The slash stays, so directory and file name can simply be joined, even for the root.
    result.directory = path.substr(0, slash + 1);
    path.erase(0, slash + 1);
  }
  if (path.empty()) return std::nullopt;

  std::string stem;
  if (path.back() == '.') {
    path.pop_back();  // "x." names the file "x" and nothing else
    if (path.empty()) return std::nullopt;
  } else {
    size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string{} : lower(path.substr(dot));
    if (dot == std::string::npos) stem = path;
    else if (extension == ".dll") stem = path.substr(0, dot);
    else if (extension == ".exe") add_unique(result.file_names, path.substr(0, dot));  // a program has no extension
  }

  // A literal name goes first: "prog.exe" gives "prog.exe", then "prog". A bare ".dll" has an
  // empty stem and also ends here.
  if (stem.empty()) {
    result.file_names.insert(result.file_names.begin(), path);
    return result;
  }
  // A system name with a directory is treated as an ordinary file.
  result.is_layer = result.directory.empty() && is_system_dll(stem);
  // "Foo.dll" gives libFoo.so, Foo.so, libfoo.so, foo.so and Foo.dll; for "foo.dll" the second
  // round adds nothing.
  for (const std::string &s : {stem, lower(stem)}) {
    add_unique(result.file_names, "lib" + s + ".so");
    add_unique(result.file_names, s + ".so");
  }
  add_unique(result.file_names, path);
  return result;
}

}  // namespace qm::process
