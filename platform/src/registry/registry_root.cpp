// Where the hives live, and the process's one object per hive.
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

std::string home_directory() {
  if (const char *home = getenv("HOME"); home && *home) return home;
  if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/tmp/qmwin-" + std::to_string(getuid());
}

std::string resolve_root() {
  if (const char *root = getenv("QM_REGISTRY_ROOT"); root && *root) return root;
  if (const char *config = getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config) + "/qmwin/registry";
  return home_directory() + "/.config/qmwin/registry";
}

struct hive_files {
  hive_id id;
  const char16_t *long_name;
  const char *file_name;
  mode_t file_mode;  // the user's own hives are private, as on Windows; the machine's is readable
};
constexpr hive_files hive_table[] = {
    {hive_id::local_machine, u"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE.reg", 0644},
    {hive_id::current_user, u"HKEY_CURRENT_USER", "HKEY_CURRENT_USER.reg", 0600},
    {hive_id::users, u"HKEY_USERS", "HKEY_USERS.reg", 0600},
};
constexpr size_t hive_count = sizeof hive_table / sizeof hive_table[0];

// Never destroyed: the watcher thread may use them until the process ends.
hive **hives() {
  static hive **all = [] {
    auto **table = new hive *[hive_count];
    for (size_t i = 0; i < hive_count; ++i)
      table[i] = new hive(hive_table[i].long_name, registry_root(), hive_table[i].file_name,
                           hive_table[i].file_mode);
    return table;
  }();
  return all;
}

}  // namespace

const std::string &registry_root() {
  static const std::string *root = new std::string(resolve_root());
  return *root;
}

bool ensure_root_exists() {
  const std::string &root = registry_root();
  struct stat st {};
  if (::stat(root.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  for (size_t slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {
    std::string part = root.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

hive &get_hive(hive_id id) {
  for (size_t i = 0; i < hive_count; ++i)
    if (hive_table[i].id == id) return *hives()[i];
  return *hives()[0];
}

hive *hive_by_file_name(const std::string &file_name) {
  for (size_t i = 0; i < hive_count; ++i)
    if (file_name == hive_table[i].file_name) return hives()[i];
  return nullptr;
}

}  // namespace qm::registry

QM_API DWORD WINAPI QmGetRegistryRootW(LPWSTR lpBuffer, DWORD nSize) {
  qm::api_entry();
  return qm::win32_guard<DWORD>(0, [&]() -> DWORD {
    const std::u16string root = qm::text::utf8_to_utf16(qm::registry::registry_root());
    if (!lpBuffer || root.size() >= nSize) return static_cast<DWORD>(root.size() + 1);
    std::memcpy(lpBuffer, root.c_str(), (root.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(root.size());
  });
}
