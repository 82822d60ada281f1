// qmregsvr [/u] [/s] <module>
// (Switches are two characters, "/u" or "-u"; an absolute path such as
// "/usr/lib/x.so" is the module.) Loads the module and calls its DllRegisterServer (or, with /u,
// DllUnregisterServer), as regsvr32 does. /s keeps it silent. Exit codes
// are regsvr32's: 0 done, 1 bad command line, 2 COM could not be
// initialised, 3 the module did not load, 4 it lacks the entry point,
// 5 the entry point failed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum exit_code { done = 0, bad_arguments = 1, no_com = 2, no_module = 3, no_entry = 4, entry_failed = 5 };

struct options {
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
  if (!parse(argc, argv, &opts)) {
    std::fprintf(stderr, "Usage: qmregsvr [/u] [/s] <module>\n"
                         "  /u  unregister the server\n"
                         "  /s  silent: no messages\n");
    return bad_arguments;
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
    if (!opts.silent)
      std::fprintf(stderr, "The module \"%s\" failed to load (error %lu).\n", opts.module,
                   static_cast<unsigned long>(GetLastError()));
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
