// HKEYs: the predefined keys, and handles to opened keys (kernel objects, so
// that they live in the process's one handle table).
#pragma once
#include <windows.h>

#include <memory>

#include "kernel/object.h"
#include "registry/hive.h"

namespace qm::registry {

class key_object : public qm::kernel::object {
 public:
  key_object(hive &h, key_path path, REGSAM access) : hive_(h), path_(std::move(path)), access_(access) {}
  // Closing a key ends its armed notifications, signalling their events.
  ~key_object() override { hive_.disarm_owner(this); }

  hive &owning_hive() const { return hive_; }
  const key_path &path() const { return path_; }
  REGSAM access() const { return access_; }

 private:
  hive &hive_;
  key_path path_;
  REGSAM access_;
};

// What an HKEY names, for the length of one call.
struct open_key {
  hive *h = nullptr;
  key_path path;
  REGSAM access = 0;
  bool predefined = false;
  std::shared_ptr<key_object> object;  // keeps a handle's key alive during the call

  bool allows(REGSAM needed) const { return (access & needed) == needed; }
};

// ERROR_INVALID_HANDLE for anything but a predefined key or an open key handle.
LSTATUS resolve_key(HKEY hkey, open_key &out);
// Generic and maximum rights become the key rights they stand for.
REGSAM map_access(REGSAM desired);
// Splits a subkey path; a null or empty one names the key itself. A leading
// backslash is ERROR_BAD_PATHNAME, a name past max_key_name_length
// ERROR_INVALID_PARAMETER, as on Windows.
LSTATUS parse_subkey(LPCWSTR subkey, key_path &out);
// A key or value name the hive file can hold.
bool storable_name(LPCWSTR name);
LSTATUS new_key_handle(hive &h, key_path path, REGSAM access, PHKEY result);

// The key k names in root: null when it was deleted. A predefined key always
// exists (a missing HKEY_CLASSES_ROOT reads as empty).
const key_node *lookup(const key_node &root, const open_key &k);
// As lookup, creating a predefined key's own path when missing.
key_node *lookup_for_write(key_node &root, const open_key &k);

key_path joined(const key_path &base, const key_path &rest);

}  // namespace qm::registry
