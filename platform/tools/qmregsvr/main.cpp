// qmregsvr [/u] [/s] [/user] <module>, or qmregsvr /? | -h | --help for the usage
// (Switches are "/u" or "-u", and "/user"; any other "/..." longer than two
// characters, such as "/usr/lib/x.so", is the module.) Loads the module and
// calls its DllRegisterServer (or, with /u, DllUnregisterServer), as regsvr32
// does. HKEY_CLASSES_ROOT is mapped, for the call, to the machine's
// HKLM\Software\Classes, or with /user to the user's HKCU\Software\Classes (as
// regsvr32's per-user registration), so the classes land in exactly one of
// them. Unregistering also removes the keys it leaves empty above the ones the
// module removed. /s keeps it silent. Exit codes are regsvr32's: 0 done (or
// the usage asked for), 1 bad command line, 2 COM could not be initialised, 3
// the module did not load, 4 it lacks the entry point, 5 the entry point
// failed (or the registry it writes cannot be written).
#include <windows.h>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <qm/registry_root.h>

namespace {

enum exit_code { done = 0, bad_arguments = 1, no_com = 2, no_module = 3, no_entry = 4, entry_failed = 5 };

struct options {
  bool help = false;
  bool unregister = false;
  bool silent = false;
  bool per_user = false;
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
    else if (strcasecmp(arg, "/user") == 0 || strcasecmp(arg, "-user") == 0) out->per_user = true;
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

// The owner of one open key.
class reg_key {
 public:
  reg_key() = default;
  reg_key(const reg_key &) = delete;
  reg_key &operator=(const reg_key &) = delete;
  ~reg_key() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  HKEY *put() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// HKEY_CLASSES_ROOT mapped to one hive's classes for as long as it lives.
class classes_mapping {
 public:
  LSTATUS map(HKEY hive) {
    reg_key classes;
    LSTATUS status = RegCreateKeyExW(hive, reinterpret_cast<LPCWSTR>(u"Software\\Classes"), 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, classes.put(), nullptr);
    if (status == ERROR_SUCCESS) status = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes.get());
    mapped_ = status == ERROR_SUCCESS;
    return status;
  }
  ~classes_mapping() {
    if (mapped_) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  }

 private:
  bool mapped_ = false;
};

// Ends COM, unloads the module and ends the mapping on every way out.
struct session {
  HMODULE module = nullptr;
  bool com = false;
  classes_mapping classes;
  ~session() {
    if (module) FreeLibrary(module);
    if (com) CoUninitialize();
  }
};

LPCWSTR wide(const std::u16string &text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

std::u16string parent_of(const std::u16string &path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// Every key of a hive, by its path (key names are at most 255 characters).
std::set<std::u16string> every_key(HKEY hive) {
  std::set<std::u16string> keys;
  std::vector<std::u16string> pending = {u""};
  while (!pending.empty()) {
    const std::u16string path = std::move(pending.back());
    pending.pop_back();
    reg_key key;
    if (RegOpenKeyExW(hive, wide(path), 0, KEY_ENUMERATE_SUB_KEYS, key.put()) != ERROR_SUCCESS) continue;
    WCHAR name[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = sizeof name / sizeof name[0];
      if (RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      std::u16string sub = path.empty() ? std::u16string(name, length) : path + u"\\" + std::u16string(name, length);
      keys.insert(sub);
      pending.push_back(std::move(sub));
    }
  }
  return keys;
}

bool is_empty_key(HKEY hive, const std::u16string &path) {
  reg_key key;
  if (RegOpenKeyExW(hive, wide(path), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD subkeys = 1, values = 1;
  return RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS &&
         subkeys == 0 && values == 0;
}

// After unregistering: the keys that were there before and are gone, and
// those made since (the classes key itself), leave no empty key above them.
// A key that holds nothing and leads nowhere is what registering made to
// reach the module's keys.
void remove_emptied_parents(HKEY hive, const std::set<std::u16string> &before) {
  const std::set<std::u16string> after = every_key(hive);
  std::vector<std::u16string> starts;
  for (const auto &key : before)
    if (!after.count(key)) starts.push_back(parent_of(key));
  for (const auto &key : after)
    if (!before.count(key)) starts.push_back(key);
  // Deepest first, so that a parent is looked at once its children are gone.
  auto depth = [](const std::u16string &p) { return std::count(p.begin(), p.end(), u'\\'); };
  std::sort(starts.begin(), starts.end(), [&](const auto &a, const auto &b) { return depth(a) > depth(b); });
  for (std::u16string path : starts)
    for (; !path.empty() && is_empty_key(hive, path); path = parent_of(path))
      if (RegDeleteKeyW(hive, wide(path)) != ERROR_SUCCESS) break;
}

std::string machine_root() {
  WCHAR root[4096];
  const DWORD n = QmGetMachineRegistryRootW(root, sizeof root / sizeof root[0]);
  return n && n < sizeof root / sizeof root[0] ? narrow(root) : std::string();
}

std::string user_root() {
  WCHAR root[4096];
  const DWORD n = QmGetRegistryRootW(root, sizeof root / sizeof root[0]);
  return n && n < sizeof root / sizeof root[0] ? narrow(root) : std::string();
}

}  // namespace

int main(int argc, char **argv) {
  options opts;
  const bool parsed = parse(argc, argv, &opts);
  if (!parsed || opts.help) {
    std::fprintf(parsed ? stdout : stderr,
                 "Usage: qmregsvr [/u] [/s] [/user] <module>\n"
                 "  /u     unregister the server\n"
                 "  /s     silent: no messages\n"
                 "  /user  for this user only (HKEY_CURRENT_USER\\Software\\Classes)\n"
                 "  /?     this text (also -h, --help)\n"
                 "Machine registry: %s\n"
                 "User registry: %s\n",
                 machine_root().c_str(), user_root().c_str());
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
  const HKEY hive = opts.per_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  std::set<std::u16string> before;
  if (opts.unregister) before = every_key(hive);
  if (const LSTATUS status = s.classes.map(hive); status != ERROR_SUCCESS) {
    if (!opts.silent)
      std::fprintf(stderr, "The %s registry in %s cannot be written.\n%s (error %ld)%s\n",
                   opts.per_user ? "user's" : "machine's", (opts.per_user ? user_root() : machine_root()).c_str(),
                   error_message(DWORD(status), path).c_str(), static_cast<long>(status),
                   opts.per_user ? "" : "\nRun it as root, or register for this user only with /user.");
    return entry_failed;
  }
  const HRESULT hr = call();
  if (opts.unregister) remove_emptied_parents(hive, before);
  if (FAILED(hr)) {
    if (!opts.silent)
      std::fprintf(stderr, "The module \"%s\" was loaded but the call to %s failed with error code 0x%08x.\n",
                   opts.module, entry, static_cast<unsigned>(hr));
    return entry_failed;
  }
  if (!opts.silent) std::printf("%s in %s succeeded.\n", entry, opts.module);
  return done;
}
