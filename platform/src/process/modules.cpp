// Modules over the dynamic loader.
#include <windows.h>

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "base/api_entry.h"
#include "process/dll_entry.h"
#include "process/module_map.h"
#include "process/module_names.h"
#include "text/utf.h"

using namespace qm::process;

namespace {

constexpr DWORD data_file_flags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
constexpr DWORD known_flags = DONT_RESOLVE_DLL_REFERENCES | data_file_flags | LOAD_WITH_ALTERED_SEARCH_PATH |
                              LOAD_IGNORE_CODE_AUTHZ_LEVEL | LOAD_LIBRARY_REQUIRE_SIGNED_TARGET |
                              LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                              LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                              LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SAFE_CURRENT_DIRS;

std::string directory_of(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

bool is_file(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The files to try, in order: in the named directory; for a bare name, as
// Windows looks in the program's directory and then the system's: beside
// the program, beside this library (the build keeps all modules in one
// folder), and then along the dynamic loader's search path.
std::vector<std::string> candidates(const module_name &name) {
  std::vector<std::string> files;
  if (name.is_layer) {
    files.push_back(layer_module().path);
    return files;
  }
  std::vector<std::string> directories = {directory_of(program_module().path), directory_of(layer_module().path)};
  if (directories[0] == directories[1]) directories.pop_back();
  for (const std::string &file : name.file_names) {
    if (!name.directory.empty()) {
      files.push_back(name.directory + file);
      continue;
    }
    for (const std::string &directory : directories)
      if (is_file(directory + file)) files.push_back(directory + file);
    files.push_back(file);
  }
  return files;
}

// The Windows error for a failed dlopen, or 0 when the file was not there
// and the search goes on.
DWORD load_error(std::string_view message) {
  if (message.find("No such file or directory") != std::string_view::npos) return 0;
  if (message.find("undefined symbol") != std::string_view::npos) return ERROR_PROC_NOT_FOUND;
  if (message.find("invalid ELF header") != std::string_view::npos ||
      message.find("file too short") != std::string_view::npos ||
      message.find("wrong ELF class") != std::string_view::npos)
    return ERROR_BAD_EXE_FORMAT;
  return ERROR_MOD_NOT_FOUND;
}

HMODULE base_of(void *handle) {
  link_map *map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  auto module = module_containing(map->l_ld);
  return module ? module->base : nullptr;
}

// A dlopen handle for a module already mapped (counted: dlclose it), or null.
void *loader_handle(const loaded_module &m) {
  return m.is_program ? dlopen(nullptr, RTLD_LAZY) : dlopen(m.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

std::optional<loaded_module> module_or_program(HMODULE h) { return h ? module_at(h) : program_module(); }

std::string base_name(const std::string &path) { return path.substr(path.rfind('/') + 1); }

std::string real_path(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

QM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  qm::api_entry();
  if (!lpLibFileName || hFile || (dwFlags & ~known_flags)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwFlags & data_file_flags) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto name = parse_module_name(lpLibFileName);
  if (!name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  DWORD error = ERROR_MOD_NOT_FOUND;
  for (const std::string &file : candidates(*name)) {
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char *message = dlerror();
      if (DWORD e = load_error(message ? message : "")) {
        error = e;
        break;  // found, but it does not load
      }
      continue;
    }
    HMODULE base = base_of(handle);
    if (!base || module_refused_attach(base)) {
      dlclose(handle);
      error = base ? ERROR_DLL_INIT_FAILED : ERROR_MOD_NOT_FOUND;
      break;
    }
    return base;
  }
  SetLastError(error);
  return nullptr;
}

QM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

QM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  qm::api_entry();
  auto module = hLibModule ? module_at(hLibModule) : std::nullopt;
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (module->is_program) return TRUE;
  void *handle = loader_handle(*module);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  dlclose(handle);  // the reference just taken
  // The caller's reference. A module the program was linked against has
  // none to give back and stays, as Windows pins statically loaded DLLs.
  dlclose(handle);
  return TRUE;
}

QM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  qm::api_entry();
  auto module = module_or_program(hModule);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (IS_INTRESOURCE(lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);  // there are no ordinals here
    return nullptr;
  }
  void *handle = loader_handle(*module);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void *symbol = dlsym(handle, lpProcName);
  dlclose(handle);
  // dlsym also searches the module's dependencies; Windows looks only at
  // the module's own exports.
  auto owner = symbol ? module_containing(symbol) : std::nullopt;
  if (!owner || owner->base != module->base) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

QM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  qm::api_entry();
  if (!lpModuleName) return program_module().base;
  auto name = parse_module_name(lpModuleName);
  if (name && name->is_layer) return layer_module().base;
  if (name) {
    auto modules = loaded_modules();
    for (const std::string &file : name->file_names) {
      std::string wanted = name->directory.empty() ? file : real_path(name->directory + file);
      for (const loaded_module &m : modules) {
        bool match = name->directory.empty() ? strcasecmp(base_name(m.path).c_str(), wanted.c_str()) == 0
                                             : real_path(m.path) == wanted;
        if (match) return m.base;
      }
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

QM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  qm::api_entry();
  auto module = module_or_program(hModule);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::u16string path = qm::text::utf8_to_utf16(module->path);
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Too small a buffer: the path is cut, terminated, and nSize returned.
  if (path.size() >= nSize) {
    std::memcpy(lpFilename, path.data(), (nSize - 1) * sizeof(WCHAR));
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(path.size());
}

QM_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  qm::api_entry();
  if (!hLibModule || !module_at(hLibModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  disable_thread_calls(hLibModule);
  return TRUE;
}
