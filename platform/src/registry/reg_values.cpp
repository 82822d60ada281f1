// Reading, writing, enumerating and deleting values.
#include <windows.h>

#include <stdlib.h>

#include <cstring>

#include "base/api_entry.h"
#include "registry/key_handle.h"
#include "registry/text_codec.h"

using namespace qm::registry;

namespace {

// Serves value calls on hive trees: resolve_key turns a handle into an open_key, its access rights
// are checked, and a callback passed to the hive's read or write works on the key's node. Reads
// copy the value out first and fill the caller's buffers through deliver once the callback has
// returned. Writes act on the key that write_target yields and set changed only when something was
// altered. Queries on a merged key try the user's layer before the machine's. Subkey arguments are
// opened as temporary handles, which are closed before the call returns.
std::u16string_view name_of(LPCWSTR name) { return name ? std::u16string_view(name) : std::u16string_view(); }

bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A copy of one value, read under the hive's mutex.
LSTATUS fetch_value(const open_key &k, std::u16string_view name, reg_value &out) {
  if (!k.allows(KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (k.merged()) {
    // The user's key's value first, then the machine's.
    bool in_user, in_machine;
    // Only the status counts here; the loop below looks in both layers whatever the two flags say.
    if (LSTATUS status = find_in_layers(k, {}, in_user, in_machine); status != ERROR_SUCCESS) return status;
    layer_pair pair = layers(k);
    for (const open_key *layer : {&pair.user, &pair.machine}) {
      bool found = false;
      LSTATUS status = layer->h->read([&](const key_node &root) {
        const key_node *node = find_key(root, layer->path);
        const reg_value *v = node ? node->find_value(name) : nullptr;
        if (v) out = *v, found = true;
        return ERROR_SUCCESS;
      });
      // A value found in the user's layer hides one of the same name in the machine's. A layer
      // that lacks the key or the value just passes the search on, while a failed read ends it.
      if (status != ERROR_SUCCESS || found) return status;
    }
    return ERROR_FILE_NOT_FOUND;
  }
  return k.h->read([&](const key_node &root) {
    const key_node *node = lookup(root, k);
    // Unlike the merged case, a key that is gone is told apart from a value that is not there.
    if (!node) return ERROR_KEY_DELETED;
    const reg_value *v = node->find_value(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    out = *v;
    return ERROR_SUCCESS;
  });
}

// Windows' answer to a buffer: the size always, the data when it fits.
LSTATUS deliver(const reg_value &v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  // The type is stored before any size check, so a caller whose buffer is too small still learns
  // it.
  if (lpType) *lpType = v.type;
  if (!lpcbData) return ERROR_SUCCESS;
  DWORD size = DWORD(v.data.size());
  // With no data buffer this is a size query: it skips the check and the copy, and succeeds with
  // the size stored. A short buffer is left untouched.
  if (lpData && *lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (lpData && size) std::memcpy(lpData, v.data.data(), size);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

std::u16string units_of(const std::vector<BYTE> &data) {
  // An odd last byte is dropped: 5 bytes give 2 units.
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  return text;
}

std::vector<BYTE> bytes_of(std::u16string_view text) {
  std::vector<BYTE> data(text.size() * 2);
  if (!data.empty()) std::memcpy(data.data(), text.data(), data.size());
  return data;
}

// %NAME% references replaced by the environment's values; unknown ones stay.
std::u16string expand_environment(std::u16string_view text) {
  std::u16string out;
  while (!text.empty()) {
    size_t open = text.find(u'%');
    // Without the test for npos, open + 1 would wrap to 0 and the search would start over at the
    // front of the text.
    size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(0, open));
    std::string name = to_utf8(text.substr(open + 1, close - open - 1));
    const char *value = name.empty() ? nullptr : getenv(name.c_str());
    std::u16string expanded;
    if (value && from_utf8(value, expanded)) {
      // The replacement goes straight to the output and is not scanned again, so a % inside an
      // environment value stays as it is.
      out += expanded;
      text.remove_prefix(close + 1);
    } else {
      // The closing % is left in the text because it may open the next reference. With NO unset
      // and DIR set to /d, "%NO%DIR%" first puts out "%NO", then reads "%DIR%" and ends as
      // "%NO/d". An empty name takes this path too, so "%%" stays "%%".
      out.append(text.substr(open, close - open));
      text.remove_prefix(close);
    }
  }
  out.append(text);
  return out;
}

DWORD type_flag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    // A type without a flag of its own matches no request, so get_value hands it out only when
    // RRF_RT_ANY is asked for in full.
    default: return 0;
  }
}

LSTATUS get_value(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                  LPDWORD pcbData) {
  if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
  // Asking for REG_EXPAND_SZ alone only makes sense unexpanded.
  if ((dwFlags & RRF_RT_ANY) == RRF_RT_REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  HKEY sub = nullptr;
  HKEY from = hkey;
  if (lpSubKey && *lpSubKey) {
    if (LSTATUS status = RegOpenKeyExW(hkey, lpSubKey, 0, KEY_QUERY_VALUE, &sub); status != ERROR_SUCCESS)
      return status;
    from = sub;
  }
  open_key k;
  reg_value v;
  LSTATUS status = resolve_key(from, k);
  if (status == ERROR_SUCCESS) status = fetch_value(k, name_of(lpValue), v);
  // The value is already a copy, so the key can be let go before its temporary handle is closed.
  k = {};
  if (sub) RegCloseKey(sub);
  if (status != ERROR_SUCCESS) return status;

  if (v.type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    std::u16string text = units_of(v.data);
    // Cuts the text at its first null, so neither the terminator nor anything stored after it gets
    // expanded. The terminator is put back further down.
    text.resize(std::u16string_view(text.c_str()).size());
    v.data = bytes_of(expand_environment(text));
    // The change of type comes before the type check: an expanded string satisfies a request for
    // RRF_RT_REG_SZ, and the caller is told REG_SZ.
    v.type = REG_SZ;
  }
  DWORD wanted = dwFlags & RRF_RT_ANY;
  if (!(type_flag(v.type) & wanted) && wanted != RRF_RT_ANY) return ERROR_UNSUPPORTED_TYPE;
  // Strings come back terminated even when stored without the terminator.
  if (is_string_type(v.type)) {
    // Evens out the length first so that the next test looks at a whole unit. Bytes 41 00 42
    // become 41 00 42 00, and as the last unit is not zero, two more bytes bring the size to 6.
    if (v.data.size() % 2) v.data.push_back(0);
    if (v.data.size() < 2 || v.data[v.data.size() - 2] || v.data.back()) v.data.insert(v.data.end(), {0, 0});
  }
  return deliver(v, pdwType, static_cast<LPBYTE>(pvData), pcbData);
}

LSTATUS set_value(HKEY hKey, std::u16string_view name, DWORD type, const BYTE *data, DWORD size) {
  // The rights are checked on the caller's handle; the write itself goes to k, which write_target
  // fills in.
  open_key handle, k;
  if (LSTATUS status = resolve_key(hKey, handle); status != ERROR_SUCCESS) return status;
  if (!handle.allows(KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (LSTATUS status = write_target(handle, k); status != ERROR_SUCCESS) return status;
  reg_value v{std::u16string(name), type, std::vector<BYTE>(data, data + size), {}};
  return k.h->write([&](key_node &root, bool &changed) {
    key_node *node = lookup_for_write(root, k);
    if (!node) return ERROR_KEY_DELETED;
    if (reg_value *existing = node->find_value(name)) {
      // Setting what is already there changes nothing and notifies no one.
      if (existing->type == v.type && existing->data == v.data) return ERROR_SUCCESS;
      existing->type = v.type;
      existing->data = std::move(v.data);
      // format_hive writes verbatim text in place of type and data whenever there is some, so
      // keeping it would put the old value back into the file.
      existing->verbatim.clear();
    } else {
      node->values.push_back(std::move(v));
    }
    node->touch();
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

QM_API LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                       LPBYTE lpData, LPDWORD lpcbData) {
  qm::api_entry();
  open_key k;
  if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  reg_value v;
  if (LSTATUS status = fetch_value(k, name_of(lpValueName), v); status != ERROR_SUCCESS) return status;
  return deliver(v, lpType, lpData, lpcbData);
}

QM_API LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                                   PVOID pvData, LPDWORD pcbData) {
  qm::api_entry();
  // Must be read before the call, because deliver overwrites *pcbData with the size needed. For a
  // 10-byte value and a 4-byte buffer it holds 10 afterwards, and clearing that many bytes would
  // run past the buffer.
  DWORD capacity = pcbData ? *pcbData : 0;
  LSTATUS status = get_value(hkey, lpSubKey, lpValue, dwFlags, pdwType, pvData, pcbData);
  if (status != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData && capacity)
    std::memset(pvData, 0, capacity);
  return status;
}

QM_API LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                     const BYTE *lpData, DWORD cbData) {
  qm::api_entry();
  (void)Reserved;
  if (!lpData && cbData) return ERROR_NOACCESS;
  if (!storable_name(lpValueName)) return ERROR_INVALID_PARAMETER;
  if (lpData && cbData >= 2 && is_string_type(dwType)) {
    // A string counted without its terminator gets it, as Windows does when
    // the unit after the counted ones is the terminator.
    const BYTE *last = lpData + (cbData / 2 - 1) * 2;
    // L"ab" counted as 4 bytes has last at the 'b'; a zero unit after it raises cbData to 6. Data
    // whose last counted unit is already zero keeps its size.
    if ((last[0] || last[1]) && !last[2] && !last[3]) cbData = (cbData / 2 + 1) * 2 + cbData % 2;
  }
  return set_value(hKey, name_of(lpValueName), dwType, lpData, cbData);
}

QM_API LSTATUS WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD cbData) {
  qm::api_entry();
  (void)cbData;  // Windows sizes the string itself
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  HKEY target = hKey;
  HKEY created = nullptr;
  if (lpSubKey && *lpSubKey) {
    // KEY_SET_VALUE is the right set_value checks for on the handle it is given.
    LSTATUS status =
        RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &created, nullptr);
    if (status != ERROR_SUCCESS) return status;
    target = created;
  }
  // Counts the terminator, so "ab" is stored as 3 units, 6 bytes.
  size_t units = std::u16string_view(lpData).size() + 1;
  LSTATUS status = set_value(target, u"", REG_SZ, reinterpret_cast<const BYTE *>(lpData), DWORD(units * 2));
  // Only the handle made here is closed; the caller's hKey stays open.
  if (created) RegCloseKey(created);
  return status;
}

QM_API LSTATUS WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
  qm::api_entry();
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  HKEY target = hKey;
  HKEY opened = nullptr;
  if (lpSubKey && *lpSubKey) {
    if (LSTATUS status = RegOpenKeyExW(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &opened); status != ERROR_SUCCESS)
      return status;
    target = opened;
  }
  open_key k;
  reg_value v;
  LSTATUS status = resolve_key(target, k);
  if (status == ERROR_SUCCESS) status = fetch_value(k, u"", v);
  k = {};
  if (opened) RegCloseKey(opened);
  // An unset default value reads as the empty string.
  if (status == ERROR_FILE_NOT_FOUND) {
    // The data is one zero unit, so the size reported is 2 bytes, not 0. A subkey that failed to
    // open has already returned its error above and is not taken for an empty value.
    v = {u"", REG_SZ, {0, 0}, {}};
    status = ERROR_SUCCESS;
  }
  if (status != ERROR_SUCCESS) return status;
  DWORD size = lpcbData ? DWORD(*lpcbData) : 0;
  status = deliver(v, nullptr, reinterpret_cast<LPBYTE>(lpData), lpcbData ? &size : nullptr);
  // Written back on ERROR_MORE_DATA too, so the caller learns the size to allocate.
  if (lpcbData) *lpcbData = LONG(size);
  return status;
}

QM_API LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  qm::api_entry();
  open_key handle, k;
  if (LSTATUS status = resolve_key(hKey, handle); status != ERROR_SUCCESS) return status;
  if (!handle.allows(KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (LSTATUS status = write_target(handle, k); status != ERROR_SUCCESS) return status;
  std::u16string_view name = name_of(lpValueName);
  return k.h->write([&](key_node &root, bool &changed) {
    key_node *node = find_key(root, k.path);
    // A key marked always_exists may have no node in the tree; it then simply has no such value,
    // and is not reported as deleted.
    if (!node) return k.always_exists ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    if (!node->remove_value(name)) return ERROR_FILE_NOT_FOUND;
    node->touch();
    changed = true;
    return ERROR_SUCCESS;
  });
}

QM_API LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                    LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  qm::api_entry();
  open_key k;
  if (LSTATUS status = resolve_key(hKey, k); status != ERROR_SUCCESS) return status;
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  if (!k.allows(KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  reg_value v;
  LSTATUS status;
  if (k.merged()) {
    std::vector<reg_value> all;
    uint64_t last_write;
    // The merged list is built anew for each call, and dwIndex is a position in it. Values added
    // or removed between two calls can therefore shift what an index refers to.
    status = merged_values(k, all, last_write);
    if (status == ERROR_SUCCESS && dwIndex >= all.size()) status = ERROR_NO_MORE_ITEMS;
    if (status == ERROR_SUCCESS) v = std::move(all[dwIndex]);
  } else {
    status = k.h->read([&](const key_node &root) {
      const key_node *node = lookup(root, k);
      if (!node) return ERROR_KEY_DELETED;
      if (dwIndex >= node->values.size()) return ERROR_NO_MORE_ITEMS;
      v = node->values[dwIndex];
      return ERROR_SUCCESS;
    });
  }
  if (status != ERROR_SUCCESS) return status;
  if (lpType) *lpType = v.type;
  if (lpcbData && !lpData) *lpcbData = DWORD(v.data.size());
  // The count passed in includes room for the terminator, the one passed back does not: "abc"
  // needs at least 4 and returns 3. When the name does not fit, neither its buffer nor its count
  // is changed.
  if (v.name.size() + 1 > *lpcchValueName) {
    if (lpcbData) *lpcbData = DWORD(v.data.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpValueName, v.name.data(), v.name.size() * sizeof(WCHAR));
  lpValueName[v.name.size()] = u'\0';
  *lpcchValueName = DWORD(v.name.size());
  // The type was stored above, hence the null. If only the data is too large, the caller gets
  // ERROR_MORE_DATA with the name already filled in and its count already replaced, so a retry
  // must set the count to the buffer's capacity again.
  return deliver(v, nullptr, lpData, lpcbData);
}
