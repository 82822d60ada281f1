// Where the hives live, and the process's one object per hive.
//
// The user's hives (HKEY_CURRENT_USER, HKEY_USERS) live in the user's root;
// HKEY_LOCAL_MACHINE lives in the machine root, shared by every user of the
// machine. A process that names only QM_REGISTRY_ROOT keeps all three in that
// one folder: a registry of its own, as every build and test has.
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include <qm/registry_root.h>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "registry/hive.h"
#include "text/utf.h"

namespace qm::registry {

namespace {

// Where the machine's hive lives when no variable names a folder.
constexpr const char *system_machine_root = "/var/lib/qmwin/registry";

const char *variable(const char *name) {
  const char *value = getenv(name);
  return value && *value ? value : nullptr;
}

std::string home_directory() {
  if (const char *home = getenv("HOME"); home && *home) return home;
  if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/tmp/qmwin-" + std::to_string(getuid());
}

std::string resolve_root() {
  if (const char *root = variable("QM_REGISTRY_ROOT")) return root;
  if (const char *config = getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config) + "/qmwin/registry";
  return home_directory() + "/.config/qmwin/registry";
}

std::string resolve_machine_root() {
  if (const char *root = variable("QM_MACHINE_REGISTRY_ROOT")) return root;
  if (const char *root = variable("QM_REGISTRY_ROOT")) return root;
  return system_machine_root;
}

struct hive_files {
  hive_id id;
  const char16_t *long_name;
  const char *file_name;
  mode_t file_mode;  // the user's own hives are private, as on Windows; the machine's is readable
  bool machine;      // in the machine root
};
constexpr hive_files hive_table[] = {
    {hive_id::local_machine, u"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE.reg", 0644, true},
    {hive_id::current_user, u"HKEY_CURRENT_USER", "HKEY_CURRENT_USER.reg", 0600, false},
    {hive_id::users, u"HKEY_USERS", "HKEY_USERS.reg", 0600, false},
};
constexpr size_t hive_count = sizeof hive_table / sizeof hive_table[0];

// A folder of the machine root that the registry makes is readable by every
// user whatever the umask; the user's root is made as any folder of the user.
mode_t folder_mode(bool machine) { return machine && machine_registry_root() != registry_root() ? 0755 : 0; }

// Never destroyed: the watcher thread may use them until the process ends.
hive **hives() {
  static hive **all = [] {
    auto **table = new hive *[hive_count];
    for (size_t i = 0; i < hive_count; ++i) {
      const hive_files &f = hive_table[i];
      table[i] = new hive(f.long_name, f.machine ? machine_registry_root() : registry_root(), f.file_name, f.file_mode,
                          folder_mode(f.machine));
    }
    return table;
  }();
  return all;
}

DWORD copy_root(const std::string &folder, LPWSTR buffer, DWORD size) {
  const std::u16string root = qm::text::utf8_to_utf16(folder);
  if (!buffer || root.size() >= size) return static_cast<DWORD>(root.size() + 1);
  std::memcpy(buffer, root.c_str(), (root.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(root.size());
}

}  // namespace

const std::string &registry_root() {
  static const std::string *root = new std::string(resolve_root());
  return *root;
}

const std::string &machine_registry_root() {
  static const std::string *root = new std::string(resolve_machine_root());
  return *root;
}

bool ensure_folder_exists(const std::string &folder, mode_t mode) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), mode ? mode : 0777) == 0) {
      if (mode && ::chmod(part.c_str(), mode) != 0) return false;
    } else if (errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

bool ensure_root_exists() { return ensure_folder_exists(registry_root(), 0); }

hive &get_hive(hive_id id) {
  for (size_t i = 0; i < hive_count; ++i)
    if (hive_table[i].id == id) return *hives()[i];
  return *hives()[0];
}

hive *hive_by_file(const std::string &folder, const std::string &file_name) {
  for (size_t i = 0; i < hive_count; ++i)
    if (file_name == hive_table[i].file_name &&
        folder == (hive_table[i].machine ? machine_registry_root() : registry_root()))
      return hives()[i];
  return nullptr;
}

}  // namespace qm::registry

QM_API DWORD WINAPI QmGetRegistryRootW(LPWSTR lpBuffer, DWORD nSize) {
  qm::api_entry();
  return qm::win32_guard<DWORD>(
      0, [&]() -> DWORD { return qm::registry::copy_root(qm::registry::registry_root(), lpBuffer, nSize); });
}

QM_API DWORD WINAPI QmGetMachineRegistryRootW(LPWSTR lpBuffer, DWORD nSize) {
  qm::api_entry();
  return qm::win32_guard<DWORD>(
      0, [&]() -> DWORD { return qm::registry::copy_root(qm::registry::machine_registry_root(), lpBuffer, nSize); });
}
