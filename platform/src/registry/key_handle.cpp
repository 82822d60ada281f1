#include "registry/key_handle.h"

#include "registry/text_codec.h"

namespace qm::registry {

namespace {

bool predefined(HKEY hkey, open_key &out) {
  auto value = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(hkey));
  if (reinterpret_cast<ULONG_PTR>(hkey) != static_cast<ULONG_PTR>(value)) return false;
  switch (static_cast<DWORD>(value)) {
    case 0x80000000:  // HKEY_CLASSES_ROOT: a view of HKLM\Software\Classes
      out.h = &get_hive(hive_id::local_machine);
      out.path = {u"Software", u"Classes"};
      break;
    case 0x80000001: out.h = &get_hive(hive_id::current_user); break;
    case 0x80000002: out.h = &get_hive(hive_id::local_machine); break;
    case 0x80000003: out.h = &get_hive(hive_id::users); break;
    default: return false;
  }
  out.access = KEY_ALL_ACCESS;
  out.predefined = true;
  return true;
}

}  // namespace

LSTATUS resolve_key(HKEY hkey, open_key &out) {
  out = {};
  if (predefined(hkey, out)) return ERROR_SUCCESS;
  auto object = qm::kernel::lookup_handle_as<key_object>(reinterpret_cast<HANDLE>(hkey));
  if (!object) return ERROR_INVALID_HANDLE;
  out.h = &object->owning_hive();
  out.path = object->path();
  out.access = object->access();
  out.object = std::move(object);
  return ERROR_SUCCESS;
}

REGSAM map_access(REGSAM desired) {
  REGSAM access = desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE |
                              GENERIC_ALL | MAXIMUM_ALLOWED);
  if (desired & GENERIC_READ) access |= KEY_READ;
  if (desired & GENERIC_WRITE) access |= KEY_WRITE;
  if (desired & GENERIC_EXECUTE) access |= KEY_EXECUTE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= KEY_ALL_ACCESS;
  return access;
}

bool storable_name(LPCWSTR name) {
  for (; name && *name; ++name)
    if (*name == u'\r' || *name == u'\n') return false;
  return true;
}

LSTATUS parse_subkey(LPCWSTR subkey, key_path &out) {
  out.clear();
  if (!subkey || !*subkey) return ERROR_SUCCESS;
  if (*subkey == u'\\') return ERROR_BAD_PATHNAME;
  if (!storable_name(subkey)) return ERROR_INVALID_PARAMETER;
  std::u16string_view rest(subkey);
  while (!rest.empty()) {
    size_t slash = rest.find(u'\\');
    std::u16string_view part = rest.substr(0, slash);
    // Windows' answer to a name past the limit, for opening as for creating.
    if (part.size() > max_key_name_length) return ERROR_INVALID_PARAMETER;
    if (!part.empty()) out.emplace_back(part);
    if (slash == std::u16string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return ERROR_SUCCESS;
}

LSTATUS new_key_handle(hive &h, key_path path, REGSAM access, PHKEY result) {
  HANDLE handle = qm::kernel::insert_handle(std::make_shared<key_object>(h, std::move(path), access));
  if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

const key_node *lookup(const key_node &root, const open_key &k) {
  static const key_node empty_key;
  const key_node *node = find_key(root, k.path);
  if (!node && k.predefined) return &empty_key;
  return node;
}

key_node *lookup_for_write(key_node &root, const open_key &k) {
  if (!k.predefined) return find_key(root, k.path);
  key_node *node = &root;
  bool created;
  for (const auto &part : k.path) node = &node->ensure_subkey(part, created);
  return node;
}

key_path joined(const key_path &base, const key_path &rest) {
  key_path all = base;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

}  // namespace qm::registry
