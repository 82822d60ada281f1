// HKEYs: the predefined keys, and handles to opened keys (kernel objects, so
// that they live in the process's one handle table).
//
// A key of HKEY_CLASSES_ROOT is Windows' merged view of two keys: the user's
// HKCU\Software\Classes\<path> over the machine's HKLM\Software\Classes\<path>.
// Reads see the user's key first, then the machine's; a write goes to the
// user's key when it exists, else to the machine's.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "kernel/object.h"
#include "registry/hive.h"

namespace qm::registry {

class key_object : public qm::kernel::object {
 public:
  // h null: a key of the merged classes view, path below Software\Classes.
  key_object(hive *h, key_path path, REGSAM access) : hive_(h), path_(std::move(path)), access_(access) {}
  // Closing a key ends its armed notifications, signalling their events.
  ~key_object() override;

  hive *owning_hive() const { return hive_; }
  const key_path &path() const { return path_; }
  REGSAM access() const { return access_; }

 private:
  hive *hive_;
  key_path path_;
  REGSAM access_;
};

// What an HKEY names, for the length of one call.
struct open_key {
  hive *h = nullptr;  // null: the merged classes view, path below Software\Classes
  key_path path;
  REGSAM access = 0;
  bool predefined = false;     // the handle is a predefined key (never closed, never deleted)
  bool always_exists = false;  // a missing key reads as empty, and writing makes it
  std::shared_ptr<key_object> object;  // keeps a handle's key alive during the call

  bool allows(REGSAM needed) const { return (access & needed) == needed; }
  bool merged() const { return !h; }
};

// ERROR_INVALID_HANDLE for anything but a predefined key or an open key handle.
LSTATUS resolve_key(HKEY hkey, open_key &out);
// Maps a predefined key to another key (null: back to its own), process-wide.
LSTATUS override_predefined(HKEY hkey, HKEY replacement);

// The two keys a merged key stands for, the user's first: plain keys that
// read as empty when missing.
struct layer_pair {
  open_key user, machine;
};
layer_pair layers(const open_key &k);
// Which layers hold k's key with sub below it. ERROR_KEY_DELETED when
// neither holds k's own key (unless k is predefined).
LSTATUS find_in_layers(const open_key &k, const key_path &sub, bool &in_user, bool &in_machine);
// A merged key's values: the user's key's, then those of the machine's key
// that the user's does not have; last_write the later of the two keys'.
LSTATUS merged_values(const open_key &k, std::vector<reg_value> &out, uint64_t &last_write);
// The plain key a write to k's own key goes to: k itself, or for a merged key
// the user's when it exists there, else the machine's.
LSTATUS write_target(const open_key &k, open_key &out);
// Generic and maximum rights become the key rights they stand for.
REGSAM map_access(REGSAM desired);
// Splits a subkey path; a null or empty one names the key itself. A leading
// backslash is ERROR_BAD_PATHNAME, a name past max_key_name_length
// ERROR_INVALID_PARAMETER, as on Windows.
LSTATUS parse_subkey(LPCWSTR subkey, key_path &out);
// A key or value name the hive file can hold.
bool storable_name(LPCWSTR name);
// h null: a key of the merged classes view.
LSTATUS new_key_handle(hive *h, key_path path, REGSAM access, PHKEY result);

// The key k (a plain key) names in root: null when it was deleted. A
// predefined key always exists (missing, it reads as empty).
const key_node *lookup(const key_node &root, const open_key &k);
// As lookup, creating a predefined key's own path when missing.
key_node *lookup_for_write(key_node &root, const open_key &k);

key_path joined(const key_path &base, const key_path &rest);

}  // namespace qm::registry
