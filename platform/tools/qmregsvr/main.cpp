// qmregsvr [/u] [/s] <module>, or qmregsvr /? | -h | --help for the usage
// (Switches are two characters, "/u" or "-u"; an absolute path such as
// "/usr/lib/x.so" is the module.) Loads the module and calls its DllRegisterServer (or, with /u,
// DllUnregisterServer), as regsvr32 does, in the registry QM_REGISTRY_ROOT
// names (by default the user's). /s keeps it silent. Exit codes
// are regsvr32's: 0 done (or the usage asked for), 1 bad command line, 2 COM
// could not be initialised, 3 the module did not load, 4 it lacks the entry
// point, 5 the entry point failed.
#include <windows.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum exit_code { done = 0, bad_arguments = 1, no_com = 2, no_module = 3, no_entry = 4, entry_failed = 5 };

struct options {
  bool help = false;
  bool unregister = false;
  bool silent = false;
  const char *module = nullptr;
};

bool is_switch(const char *arg, char letter) {
  return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A') && arg[2] == '\0';
}

bool parse(int argc, char **argv, options *out) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (is_switch(arg, '?') || is_switch(arg, 'h') || std::strcmp(arg, "--help") == 0) {
      out->help = true;
      return true;
    }
    if (is_switch(arg, 'u')) out->unregister = true;
    else if (is_switch(arg, 's')) out->silent = true;
    // Other two-letter switches are unknown; a longer "/..." is a path.
    else if ((arg[0] == '/' || arg[0] == '-') && arg[1] && !arg[2]) return false;
    else if (out->module) return false;
    else out->module = arg;
  }
  return out->module != nullptr;
}

std::u16string widen(const char *text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<LPWSTR>(wide.data()), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

std::string narrow(const WCHAR *text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// The system's text for a load error, the module named in it ("%1 is not a
// valid Win32 application.").
std::string error_message(DWORD error, const std::u16string &module) {
  WCHAR text[1024];
  const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(module.c_str())};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, error, 0, text,
                                 sizeof text / sizeof text[0], reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(inserts)));
  std::string message = n ? narrow(text) : "Unknown error.";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

// The dynamic loader's own words on why the file named by a path does not
// load ("undefined symbol: ...", "wrong ELF class ..."). Asked only for the
// errors that come from a refused dlopen, so no module code runs here.
std::string loader_text(const char *module, DWORD error) {
  if (!std::strchr(module, '/') || access(module, F_OK) != 0) return {};
  if (error != ERROR_MOD_NOT_FOUND && error != ERROR_BAD_EXE_FORMAT && error != ERROR_PROC_NOT_FOUND) return {};
  if (void *handle = dlopen(module, RTLD_NOW | RTLD_LOCAL)) {
    dlclose(handle);
    return {};
  }
  const char *text = dlerror();
  return text ? text : "";
}

// Ends COM and unloads the module on every way out.
struct session {
  HMODULE module = nullptr;
  bool com = false;
  ~session() {
    if (module) FreeLibrary(module);
    if (com) CoUninitialize();
  }
};

}  // namespace

int main(int argc, char **argv) {
  options opts;
  const bool parsed = parse(argc, argv, &opts);
  if (!parsed || opts.help) {
    std::fprintf(parsed ? stdout : stderr,
                 "Usage: qmregsvr [/u] [/s] <module>\n"
                 "  /u  unregister the server\n"
                 "  /s  silent: no messages\n"
                 "  /?  this text (also -h, --help)\n"
                 "The registry is the one QM_REGISTRY_ROOT names, by default ~/.config/qmwin/registry.\n");
    return parsed ? done : bad_arguments;
  }
  const char *entry = opts.unregister ? "DllUnregisterServer" : "DllRegisterServer";
  session s;
  const HRESULT init = CoInitialize(nullptr);
  if (FAILED(init)) {
    if (!opts.silent) std::fprintf(stderr, "COM could not be initialised: error 0x%08x.\n", static_cast<unsigned>(init));
    return no_com;
  }
  s.com = true;
  const std::u16string path = widen(opts.module);
  s.module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  if (!s.module) {
    const DWORD error = GetLastError();
    if (!opts.silent) {
      std::fprintf(stderr, "The module \"%s\" failed to load.\n%s (error %lu)\n", opts.module,
                   error_message(error, path).c_str(), static_cast<unsigned long>(error));
      const std::string detail = loader_text(opts.module, error);
      if (!detail.empty()) std::fprintf(stderr, "The loader says: %s\n", detail.c_str());
    }
    return no_module;
  }
  using server_entry = HRESULT(STDAPICALLTYPE *)(void);
  auto call = reinterpret_cast<server_entry>(reinterpret_cast<void *>(GetProcAddress(s.module, entry)));
  if (!call) {
    if (!opts.silent)
      std::fprintf(stderr, "The module \"%s\" was loaded but the entry-point %s was not found.\n", opts.module, entry);
    return no_entry;
  }
  const HRESULT hr = call();
  if (FAILED(hr)) {
    if (!opts.silent)
      std::fprintf(stderr, "The module \"%s\" was loaded but the call to %s failed with error code 0x%08x.\n",
                   opts.module, entry, static_cast<unsigned>(hr));
    return entry_failed;
  }
  if (!opts.silent) std::printf("%s in %s succeeded.\n", entry, opts.module);
  return done;
}
