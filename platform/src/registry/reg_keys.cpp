// Opening, creating, enumerating and deleting keys.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "base/api_entry.h"
#include "registry/key_handle.h"
#include "registry/text_codec.h"

using namespace qm::registry;

namespace {

LSTATUS open_key_at(const open_key &parent, const key_path &sub, REGSAM access, PHKEY result) {
  key_path path = joined(parent.path, sub);
  LSTATUS status = parent.h->read([&](const key_node &root) {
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
  return new_key_handle(*parent.h, std::move(path), access, result);
}

void copy_name(const std::u16string &name, LPWSTR out) {
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = u'\0';
}

void put_filetime(uint64_t ticks, PFILETIME out) {
  if (!out) return;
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
  LSTATUS status = resolve_key(hKey, parent);
  if (status == ERROR_SUCCESS) status = parse_subkey(lpSubKey, sub);
  if (status != ERROR_SUCCESS) return status;
  return open_key_at(parent, sub, map_access(samDesired), phkResult);
}

QM_API LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  qm::api_entry();
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) {
    open_key k;
    if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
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
  if (parent.path.size() + sub.size() > max_key_depth) return ERROR_INVALID_PARAMETER;

  DWORD disposition = REG_OPENED_EXISTING_KEY;
  status = parent.h->write([&](key_node &root, bool &changed) {
    key_node *node = lookup_for_write(root, parent);
    if (!node) return ERROR_KEY_DELETED;
    size_t have = 0;
    for (key_node *next; have < sub.size() && (next = node->find_subkey(sub[have])); ++have) node = next;
    if (have == sub.size()) return ERROR_SUCCESS;
    // Making a key needs the right to make subkeys of the key it is made under.
    if (have == 0 && !parent.allows(KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    bool created;
    for (; have < sub.size(); ++have) node = &node->ensure_subkey(sub[have], created);
    disposition = REG_CREATED_NEW_KEY;
    changed = true;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  status = new_key_handle(*parent.h, joined(parent.path, sub), map_access(samDesired), phkResult);
  if (status == ERROR_SUCCESS && lpdwDisposition) *lpdwDisposition = disposition;
  return status;
}

QM_API LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  qm::api_entry();
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return RegOpenKeyW(hKey, lpSubKey, phkResult);
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                         nullptr);
}

QM_API LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  qm::api_entry();
  open_key k;
  LSTATUS status = resolve_key(hKey, k);
  if (status != ERROR_SUCCESS || k.predefined) return status;
  k.object.reset();
  return qm::kernel::close_handle(reinterpret_cast<HANDLE>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

QM_API LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  qm::api_entry();
  open_key k;
  if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
  return k.h->flush();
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
  key_path target = joined(parent.path, sub);
  return parent.h->write([&](key_node &root, bool &changed) {
    if (!lookup(root, parent)) return ERROR_KEY_DELETED;
    if (target.empty()) return ERROR_ACCESS_DENIED;
    key_node *node = find_key(root, target);
    if (!node) return ERROR_FILE_NOT_FOUND;
    if (!node->subkeys.empty()) return ERROR_ACCESS_DENIED;
    key_node *owner = find_key(root, target, target.size() - 1);
    owner->subkeys.erase(qm::registry::fold(target.back()));
    changed = true;
    return ERROR_SUCCESS;
  });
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
  key_path target = joined(parent.path, sub);
  return parent.h->write([&](key_node &root, bool &changed) {
    key_node *node = lookup_for_write(root, parent);
    if (!node) return ERROR_KEY_DELETED;
    if (sub.empty()) {
      if (node->subkeys.empty() && node->values.empty() && node->unread_lines.empty()) return ERROR_SUCCESS;
      if (!node->values.empty()) node->touch();
      node->subkeys.clear();
      node->values.clear();
      node->unread_lines.clear();
      changed = true;
      return ERROR_SUCCESS;
    }
    if (!find_key(root, target)) return ERROR_FILE_NOT_FOUND;
    find_key(root, target, target.size() - 1)->subkeys.erase(qm::registry::fold(target.back()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

QM_API LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                    LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  qm::api_entry();
  open_key k;
  if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
  if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
  if (!k.allows(KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return k.h->read([&](const key_node &root) {
    const key_node *node = lookup(root, k);
    if (!node) return ERROR_KEY_DELETED;
    if (dwIndex >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const key_node &sub = *std::next(node->subkeys.begin(), dwIndex)->second;
    if (sub.name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    copy_name(sub.name, lpName);
    *lpcchName = DWORD(sub.name.size());
    if (lpcchClass) {
      if (lpClass && *lpcchClass) *lpClass = u'\0';
      *lpcchClass = 0;
    }
    put_filetime(sub.last_write, lpftLastWriteTime);
    return ERROR_SUCCESS;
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
  return k.h->read([&](const key_node &root) {
    const key_node *node = lookup(root, k);
    if (!node) return ERROR_KEY_DELETED;
    size_t max_sub = 0, max_name = 0, max_data = 0;
    for (const auto &[folded, sub] : node->subkeys) max_sub = std::max(max_sub, sub->name.size());
    for (const auto &v : node->values) {
      max_name = std::max(max_name, v.name.size());
      max_data = std::max(max_data, v.data.size());
    }
    if (lpcchClass) {
      if (lpClass && *lpcchClass) *lpClass = u'\0';
      *lpcchClass = 0;
    }
    if (lpcSubKeys) *lpcSubKeys = DWORD(node->subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = DWORD(max_sub);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = DWORD(node->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = DWORD(max_name);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = DWORD(max_data);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    put_filetime(node->last_write, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}
