// Opening, creating, enumerating and deleting keys.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "base/api_entry.h"
#include "registry/key_handle.h"
#include "registry/text_codec.h"

using namespace qm::registry;

namespace {

LSTATUS open_key_at(const open_key &parent, const key_path &sub, REGSAM access, PHKEY result) {
  // The new handle records this path and not a node, so a key deleted later is noticed by the next
  // call that looks it up. An empty sub gives a second handle to the parent's own key.
  key_path path = joined(parent.path, sub);
  if (parent.merged()) {
    bool in_user, in_machine;
    LSTATUS status = find_in_layers(parent, sub, in_user, in_machine);
    if (status == ERROR_SUCCESS && !in_user && !in_machine) status = ERROR_FILE_NOT_FOUND;
    if (status != ERROR_SUCCESS) return status;
    // The null hive keeps the new key in the merged view even when just one layer holds it, so a
    // key made later in the other layer shows up through this handle too.
    return new_key_handle(nullptr, std::move(path), access, result);
  }
  LSTATUS status = parent.h->read([&](const key_node &root) {
    // lookup gives a missing predefined key as an empty one, so opening a subkey of it fails with
    // ERROR_FILE_NOT_FOUND and not with ERROR_KEY_DELETED.
    const key_node *base = lookup(root, parent);
    if (!base) return ERROR_KEY_DELETED;
    const key_node *node = base;
    for (const auto &part : sub) {
      node = node->find_subkey(part);
      if (!node) return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  return new_key_handle(parent.h, std::move(path), access, result);
}

// Makes sub below a plain key (and the key itself when it always exists).
LSTATUS create_in(const open_key &parent, const key_path &sub, DWORD &disposition) {
  disposition = REG_OPENED_EXISTING_KEY;
  return parent.h->write([&](key_node &root, bool &changed) {
    key_node *node = lookup_for_write(root, parent);
    if (!node) return ERROR_KEY_DELETED;
    // Counts the leading components that exist already, with node following them. If the parent
    // has A and sub is A\B\C, have stops at 1 with node at A, and only B and C are made. The
    // access check below then does not apply, as the new key goes under A and not under the
    // handle's own key.
    size_t have = 0;
    for (key_node *next; have < sub.size() && (next = node->find_subkey(sub[have])); ++have) node = next;
    if (have == sub.size()) return ERROR_SUCCESS;
    // Making a key needs the right to make subkeys of the key it is made under.
    if (have == 0 && !parent.allows(KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    bool created;
    for (; have < sub.size(); ++have) node = &node->ensure_subkey(sub[have], created);
    // Reached only when at least one key was made; a path that was there in full has returned
    // above and leaves the disposition as opened.
    disposition = REG_CREATED_NEW_KEY;
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Deletes sub below a plain key: a key without subkeys.
LSTATUS delete_in(const open_key &parent, const key_path &sub) {
  // With an empty sub this is the parent's own path, so the same steps delete the key itself.
  key_path target = joined(parent.path, sub);
  return parent.h->write([&](key_node &root, bool &changed) {
    // Tells a parent that is gone from a sub that was never there, which the search for target
    // alone could not do.
    if (!lookup(root, parent)) return ERROR_KEY_DELETED;
    // An empty target is the hive's root, which has no owner to be erased from. This also keeps
    // target.size() - 1 and target.back() below valid.
    if (target.empty()) return ERROR_ACCESS_DENIED;
    key_node *node = find_key(root, target);
    if (!node) return ERROR_FILE_NOT_FOUND;
    if (!node->subkeys.empty()) return ERROR_ACCESS_DENIED;
    key_node *owner = find_key(root, target, target.size() - 1);
    // The map is keyed by folded names, so the name as given could miss. The erase destroys the
    // node, and node must not be used after it. owner cannot be null, as its child was just found.
    owner->subkeys.erase(qm::registry::fold(target.back()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Deletes sub below a plain key with everything below it; an empty sub empties the key.
LSTATUS delete_tree_in(const open_key &parent, const key_path &sub) {
  key_path target = joined(parent.path, sub);
  return parent.h->write([&](key_node &root, bool &changed) {
    if (sub.empty()) {
      // find_key and not lookup, which would return the shared empty key for a missing predefined
      // one. There is nothing to empty in that case, so it counts as success.
      key_node *node = find_key(root, parent.path);
      if (!node) return parent.always_exists ? ERROR_SUCCESS : ERROR_KEY_DELETED;
      // Leaves changed unset, so emptying an empty key is not reported as a change to the hive.
      if (node->subkeys.empty() && node->values.empty() && node->unread_lines.empty()) return ERROR_SUCCESS;
      // last_write follows changes of values only, so removing nothing but subkeys does not stamp
      // it. The test has to come before the values are cleared.
      if (!node->values.empty()) node->touch();
      node->subkeys.clear();
      node->values.clear();
      node->unread_lines.clear();
      changed = true;
      return ERROR_SUCCESS;
    }
    if (!lookup(root, parent)) return ERROR_KEY_DELETED;
    if (!find_key(root, target)) return ERROR_FILE_NOT_FOUND;
    // sub is not empty here, so target has a last component and a parent. Erasing the one map
    // entry frees the whole subtree, since each node owns its subkeys.
    find_key(root, target, target.size() - 1)->subkeys.erase(qm::registry::fold(target.back()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

// The layer of a merged key that holds sub below it, the user's first;
// ERROR_FILE_NOT_FOUND when neither does.
LSTATUS layer_holding(const open_key &k, const key_path &sub, open_key &out) {
  bool in_user, in_machine;
  if (LSTATUS status = find_in_layers(k, sub, in_user, in_machine); status != ERROR_SUCCESS) return status;
  // Unlike write_target, the choice depends on sub and not on k's own key: if both layers have k
  // but only the machine's has sub, the machine's is taken. When both have sub, deleting the
  // user's leaves the machine's, which then shows through.
  if (!in_user && !in_machine) return ERROR_FILE_NOT_FOUND;
  layer_pair pair = layers(k);
  out = in_user ? std::move(pair.user) : std::move(pair.machine);
  return ERROR_SUCCESS;
}

// One subkey as enumeration reports it.
struct subkey_entry {
  // Copied out of the tree, so that an entry stays usable after the hive read that produced it has
  // ended.
  std::u16string name;
  uint64_t last_write;
};

// A merged key's subkeys in Windows' sorted order: the user's and the
// machine's, a name both have once (the user's).
LSTATUS merged_subkeys(const open_key &k, std::map<std::u16string, subkey_entry> &out) {
  bool in_user, in_machine;
  // Only the status matters here: it turns a merged key missing from both layers into an error
  // instead of an empty list.
  if (LSTATUS status = find_in_layers(k, {}, in_user, in_machine); status != ERROR_SUCCESS) return status;
  layer_pair pair = layers(k);
  // The order decides who wins: emplace leaves an existing entry alone, so the user's spelling and
  // time stay when the machine's key has the same folded name.
  for (const open_key *layer : {&pair.user, &pair.machine}) {
    LSTATUS status = layer->h->read([&](const key_node &root) {
      if (const key_node *node = find_key(root, layer->path))
        for (const auto &[folded, sub] : node->subkeys) out.emplace(folded, subkey_entry{sub->name, sub->last_write});
      return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

void copy_name(const std::u16string &name, LPWSTR out) {
  // The caller must have checked that out has room for name.size() + 1 characters.
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = u'\0';
}

void put_filetime(uint64_t ticks, PFILETIME out) {
  if (!out) return;
  // The low half is cut off by the cast: 0x0000000100000002 gives low 2 and high 1.
  out->dwLowDateTime = DWORD(ticks);
  out->dwHighDateTime = DWORD(ticks >> 32);
}

}  // namespace

QM_API LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                    PHKEY phkResult) {
  qm::api_entry();
  (void)ulOptions;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  open_key parent;
  key_path sub;
  // The handle is resolved before the path is parsed, so a bad handle is reported even when the
  // path is bad too.
  LSTATUS status = resolve_key(hKey, parent);
  if (status == ERROR_SUCCESS) status = parse_subkey(lpSubKey, sub);
  if (status != ERROR_SUCCESS) return status;
  return open_key_at(parent, sub, map_access(samDesired), phkResult);
}

QM_API LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  qm::api_entry();
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // Without a subkey the caller gets the same handle back and not a new one, so closing the result
  // closes hKey as well.
  if (!lpSubKey || !*lpSubKey) {
    open_key k;
    if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  // map_access turns MAXIMUM_ALLOWED into KEY_ALL_ACCESS.
  return RegOpenKeyExW(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

QM_API LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                      REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                      PHKEY phkResult, LPDWORD lpdwDisposition) {
  qm::api_entry();
  (void)Reserved, (void)lpClass, (void)dwOptions, (void)lpSecurityAttributes;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  open_key parent;
  key_path sub;
  LSTATUS status = resolve_key(hKey, parent);
  if (status == ERROR_SUCCESS) status = parse_subkey(lpSubKey, sub);
  if (status != ERROR_SUCCESS) return status;
  // A classes key lies two levels deeper in its hive, below Software\Classes.
  if ((parent.merged() ? 2 : 0) + parent.path.size() + sub.size() > max_key_depth) return ERROR_INVALID_PARAMETER;

  // The depth test above comes before anything is made, so a path that is too deep leaves no
  // partial keys behind. For a classes key with one component, a sub of 509 components just fits
  // (2 + 1 + 509 = 512), and 510 is refused.
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  if (parent.merged()) {
    // A key that exists in either is opened; a new key is the machine's (Windows' rule).
    bool in_user, in_machine;
    status = find_in_layers(parent, sub, in_user, in_machine);
    // The machine layer carries the parent's access rights, so create_in can still check them, and
    // its always_exists makes Software\Classes itself when the hive lacks it. If either layer has
    // the key, nothing is made and the disposition stays as opened.
    if (status == ERROR_SUCCESS && !in_user && !in_machine) status = create_in(layers(parent).machine, sub, disposition);
  } else {
    status = create_in(parent, sub, disposition);
  }
  if (status != ERROR_SUCCESS) return status;
  // parent.h stays null for a merged parent, so a key just made in the machine's hive is still
  // handed out as a merged key. The disposition is reported only once the handle exists.
  status = new_key_handle(parent.h, joined(parent.path, sub), map_access(samDesired), phkResult);
  if (status == ERROR_SUCCESS && lpdwDisposition) *lpdwDisposition = disposition;
  return status;
}

QM_API LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  qm::api_entry();
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // Nothing needs creating without a subkey; RegOpenKeyW checks the handle and returns it as it
  // is.
  if (!lpSubKey || !*lpSubKey) return RegOpenKeyW(hKey, lpSubKey, phkResult);
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                         nullptr);
}

QM_API LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  qm::api_entry();
  open_key k;
  LSTATUS status = resolve_key(hKey, k);
  // Closing a predefined key succeeds and does nothing, as it has no entry in the handle table.
  if (status != ERROR_SUCCESS || k.predefined) return status;
  // Drops the reference resolve_key took, so that this call does not itself keep the key alive
  // past the close. The key's destructor, which ends its notifications, runs when the last
  // reference goes.
  k.object.reset();
  return qm::kernel::close_handle(reinterpret_cast<HANDLE>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

QM_API LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  qm::api_entry();
  open_key k;
  if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
  if (!k.merged()) return k.h->flush();
  layer_pair pair = layers(k);
  // Both hives are flushed even when the first fails. If both fail, the user's error is the one
  // returned.
  LSTATUS status = pair.user.h->flush();
  LSTATUS machine = pair.machine.h->flush();
  return status != ERROR_SUCCESS ? status : machine;
}

QM_API LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  qm::api_entry();
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  open_key parent;
  key_path sub;
  LSTATUS status = resolve_key(hKey, parent);
  if (status == ERROR_SUCCESS) status = parse_subkey(lpSubKey, sub);
  if (status != ERROR_SUCCESS) return status;
  // Deleting the key itself needs DELETE on its handle; a predefined key stays.
  if (sub.empty() && (parent.predefined || !parent.allows(DELETE))) return ERROR_ACCESS_DENIED;
  if (!parent.merged()) return delete_in(parent, sub);
  open_key layer;
  // For an empty sub this finds a layer that holds the key itself. The layer's path starts with
  // Software\Classes, so delete_in never takes it for the hive's root. One layer is changed per
  // call.
  if (status = layer_holding(parent, sub, layer); status != ERROR_SUCCESS) return status;
  return delete_in(layer, sub);
}

QM_API LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  qm::api_entry();
  open_key parent;
  key_path sub;
  LSTATUS status = resolve_key(hKey, parent);
  if (status == ERROR_SUCCESS) status = parse_subkey(lpSubKey, sub);
  if (status != ERROR_SUCCESS) return status;
  // Emptying the handle's own key needs the rights to list and remove its contents.
  if (sub.empty() && !parent.allows(KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE))
    return ERROR_ACCESS_DENIED;
  if (!parent.merged()) return delete_tree_in(parent, sub);
  open_key layer;
  // An empty sub needs write_target: when neither layer has the predefined classes key, it still
  // names the machine's, and emptying that succeeds. layer_holding would answer
  // ERROR_FILE_NOT_FOUND.
  status = sub.empty() ? write_target(parent, layer) : layer_holding(parent, sub, layer);
  if (status != ERROR_SUCCESS) return status;
  return delete_tree_in(layer, sub);
}

QM_API LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                    LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  qm::api_entry();
  open_key k;
  if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
  if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
  if (!k.allows(KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  auto report = [&](const std::u16string &name, uint64_t last_write) {
    // *lpcchName counts the terminator on the way in but not on the way out: abc needs 4 and
    // reports 3. When the buffer is too small, none of the outputs are written, the needed length
    // included.
    if (name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    copy_name(name, lpName);
    *lpcchName = DWORD(name.size());
    // Key classes are not stored, so the class is reported as empty.
    if (lpcchClass) {
      if (lpClass && *lpcchClass) *lpClass = u'\0';
      *lpcchClass = 0;
    }
    put_filetime(last_write, lpftLastWriteTime);
    return ERROR_SUCCESS;
  };
  if (k.merged()) {
    std::map<std::u16string, subkey_entry> all;
    // dwIndex counts in the merged order, so the whole merge is built anew on each call. For
    // merged and plain keys alike, deleting a key between calls moves the later ones down by one,
    // so a loop that deletes should keep asking for the same index or go from the end.
    if (LSTATUS status = merged_subkeys(k, all); status != ERROR_SUCCESS) return status;
    if (dwIndex >= all.size()) return ERROR_NO_MORE_ITEMS;
    const subkey_entry &sub = std::next(all.begin(), dwIndex)->second;
    return report(sub.name, sub.last_write);
  }
  return k.h->read([&](const key_node &root) {
    const key_node *node = lookup(root, k);
    if (!node) return ERROR_KEY_DELETED;
    if (dwIndex >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const key_node &sub = *std::next(node->subkeys.begin(), dwIndex)->second;
    // report copies the name out within the read, while the reference into the tree is still
    // valid.
    return report(sub.name, sub.last_write);
  });
}

QM_API LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                       LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                       LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                       LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  qm::api_entry();
  open_key k;
  if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  if (!k.allows(KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  size_t subkeys = 0, max_sub = 0, values = 0, max_name = 0, max_data = 0;
  uint64_t last_write = 0;
  // Shared by both branches, which fill the counters first. Each output is optional. Name lengths
  // are in characters without the terminator, so a caller adds one for its buffer, while the data
  // length is in bytes.
  auto report = [&] {
    if (lpcchClass) {
      if (lpClass && *lpcchClass) *lpClass = u'\0';
      *lpcchClass = 0;
    }
    if (lpcSubKeys) *lpcSubKeys = DWORD(subkeys);
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = DWORD(max_sub);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = DWORD(values);
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = DWORD(max_name);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = DWORD(max_data);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    put_filetime(last_write, lpftLastWriteTime);
    return ERROR_SUCCESS;
  };
  if (k.merged()) {
    std::map<std::u16string, subkey_entry> all;
    std::vector<reg_value> all_values;
    LSTATUS status = merged_subkeys(k, all);
    // Sets last_write as well, to the later of the two layers' times. Values hidden by the user's
    // are already left out, so they count neither in the total nor in the maximum lengths.
    if (status == ERROR_SUCCESS) status = merged_values(k, all_values, last_write);
    if (status != ERROR_SUCCESS) return status;
    subkeys = all.size();
    for (const auto &[folded, sub] : all) max_sub = std::max(max_sub, sub.name.size());
    values = all_values.size();
    for (const auto &v : all_values) {
      max_name = std::max(max_name, v.name.size());
      max_data = std::max(max_data, v.data.size());
    }
    return report();
  }
  return k.h->read([&](const key_node &root) {
    // A predefined key missing from the hive arrives as the empty key, so its counts, lengths and
    // time are all 0.
    const key_node *node = lookup(root, k);
    if (!node) return ERROR_KEY_DELETED;
    subkeys = node->subkeys.size();
    for (const auto &[folded, sub] : node->subkeys) max_sub = std::max(max_sub, sub->name.size());
    values = node->values.size();
    for (const auto &v : node->values) {
      max_name = std::max(max_name, v.name.size());
      max_data = std::max(max_data, v.data.size());
    }
    last_write = node->last_write;
    return report();
  });
}

QM_API LSTATUS WINAPI RegOverridePredefKey(HKEY hKey, HKEY hNewHKey) {
  qm::api_entry();
  // Affects later calls that pass the predefined key. Handles opened through it before keep the
  // hive and path they were opened with.
  return override_predefined(hKey, hNewHKey);
}
