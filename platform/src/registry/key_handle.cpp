/*
 * Turns an HKEY into an open_key, which carries a hive, a path and access rights, and supplies the
 * helpers that work on one. resolve_key tries the predefined keys first, by way of the
 * process-wide override table, and then the kernel's handle table. A null hive marks a key of the
 * merged classes view: layers splits it into a user's and a machine's key, and the lookups then
 * run on each in turn. Callers hold paths rather than nodes, so a key is searched for afresh
 * inside each hive read or write.
 */
#include "registry/key_handle.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include "registry/text_codec.h"

namespace qm::registry {

namespace {

// HKEY_CLASSES_ROOT .. HKEY_USERS, the predefined keys the layer has.
constexpr DWORD first_predefined = 0x80000000;
constexpr size_t predefined_count = 4;

// Where a predefined key leads: its own key, or the key RegOverridePredefKey gave it.
struct key_place {
  hive *h;
  key_path path;
};

// The mutex guards places. An empty slot means that the predefined key leads to its own place.
struct override_table {
  std::mutex mutex;
  std::optional<key_place> places[predefined_count];
};
override_table &overrides() {
  static override_table *table = new override_table;  // predefined keys are used until the process ends
  return *table;
}

// The slot of a predefined key, or -1.
int predefined_slot(HKEY hkey) {
  // Going through LONG sign-extends the low 32 bits. With 64-bit pointers 0xFFFFFFFF80000001
  // passes the comparison and gives slot 1, while 0x0000000080000001 fails it.
  auto value = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(hkey));
  if (reinterpret_cast<ULONG_PTR>(hkey) != static_cast<ULONG_PTR>(value)) return -1;
  // Unsigned wrap-around lets one comparison reject both sides: 0x7FFFFFFF becomes 0xFFFFFFFF,
  // 0x80000004 becomes 4, and both are outside the table.
  DWORD slot = static_cast<DWORD>(value) - first_predefined;
  return slot < predefined_count ? int(slot) : -1;
}

key_place own_place(int slot) {
  switch (slot) {
    case 0: return {nullptr, {}};  // HKEY_CLASSES_ROOT: the merged classes view
    case 1: return {&get_hive(hive_id::current_user), {}};
    case 2: return {&get_hive(hive_id::local_machine), {}};
    default: return {&get_hive(hive_id::users), {}};
  }
}

bool predefined(HKEY hkey, open_key &out) {
  int slot = predefined_slot(hkey);
  if (slot < 0) return false;
  // The default is built before the lock is taken, so no hive is fetched under the mutex. An
  // override is copied out under the lock, so a later change of the table does not disturb a call
  // already under way.
  key_place place = own_place(slot);
  {
    override_table &table = overrides();
    std::lock_guard lock(table.mutex);
    if (table.places[slot]) place = *table.places[slot];
  }
  out.h = place.h;
  out.path = std::move(place.path);
  // An override keeps no access rights, so a predefined key has full access even when the
  // replacement handle was opened with less.
  out.access = KEY_ALL_ACCESS;
  out.predefined = true;
  out.always_exists = true;
  return true;
}

const key_path classes_path = {u"Software", u"Classes"};

}  // namespace

key_object::~key_object() {
  // A merged key has no hive of its own, so the hives of both its layers are told to drop this
  // owner.
  if (hive_) {
    hive_->disarm_owner(this);
  } else {
    get_hive(hive_id::current_user).disarm_owner(this);
    get_hive(hive_id::local_machine).disarm_owner(this);
  }
}

LSTATUS resolve_key(HKEY hkey, open_key &out) {
  // After a failure out has a null hive, which would read as a merged key, so callers must check
  // the status before using it.
  out = {};
  if (predefined(hkey, out)) return ERROR_SUCCESS;
  auto object = qm::kernel::lookup_handle_as<key_object>(reinterpret_cast<HANDLE>(hkey));
  if (!object) return ERROR_INVALID_HANDLE;
  out.h = object->owning_hive();
  out.path = object->path();
  out.access = object->access();
  out.object = std::move(object);
  return ERROR_SUCCESS;
}

LSTATUS override_predefined(HKEY hkey, HKEY replacement) {
  int slot = predefined_slot(hkey);
  if (slot < 0) return ERROR_INVALID_HANDLE;
  std::optional<key_place> place;
  if (replacement) {
    open_key target;
    // Must come before the lock below: for a predefined replacement resolve_key takes the same
    // mutex, which is not recursive. The result is stored as hive and path, so the replacement
    // handle may be closed afterwards.
    if (LSTATUS status = resolve_key(replacement, target); status != ERROR_SUCCESS) return status;
    place = key_place{target.h, std::move(target.path)};
  }
  override_table &table = overrides();
  std::lock_guard lock(table.mutex);
  table.places[slot] = std::move(place);
  return ERROR_SUCCESS;
}

layer_pair layers(const open_key &k) {
  // The hives are fetched directly, so overriding HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE does not
  // move the merged view. A path of .txt becomes Software\Classes\.txt in both layers, with k's
  // access rights carried over.
  layer_pair pair;
  for (open_key *layer : {&pair.user, &pair.machine}) {
    layer->h = &get_hive(layer == &pair.user ? hive_id::current_user : hive_id::local_machine);
    layer->path = joined(classes_path, k.path);
    layer->access = k.access;
    layer->always_exists = true;
  }
  return pair;
}

LSTATUS find_in_layers(const open_key &k, const key_path &sub, bool &in_user, bool &in_machine) {
  in_user = in_machine = false;
  bool own_key = k.predefined;
  auto look = [&](const open_key &layer, bool &found) {
    return layer.h->read([&](const key_node &root) {
      // find_key and not lookup, because the layers are marked always_exists and lookup would hide
      // a missing key. If only the machine's key has shell below it, a sub of shell gives in_user
      // false and in_machine true.
      if (const key_node *node = find_key(root, layer.path)) {
        own_key = true;
        for (size_t i = 0; i < sub.size() && node; ++i) node = node->find_subkey(sub[i]);
        found = node != nullptr;
      }
      return ERROR_SUCCESS;
    });
  };
  layer_pair pair = layers(k);
  if (LSTATUS status = look(pair.user, in_user); status != ERROR_SUCCESS) return status;
  if (LSTATUS status = look(pair.machine, in_machine); status != ERROR_SUCCESS) return status;
  return own_key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LSTATUS merged_values(const open_key &k, std::vector<reg_value> &out, uint64_t &last_write) {
  out.clear();
  last_write = 0;
  bool in_user, in_machine;
  // Called for its status alone, to report a deleted key.
  if (LSTATUS status = find_in_layers(k, {}, in_user, in_machine); status != ERROR_SUCCESS) return status;
  layer_pair pair = layers(k);
  std::set<std::u16string> users_names;  // folded
  for (const open_key *layer : {&pair.user, &pair.machine}) {
    const bool user = layer == &pair.user;
    LSTATUS status = layer->h->read([&](const key_node &root) {
      const key_node *node = find_key(root, layer->path);
      if (!node) return ERROR_SUCCESS;
      last_write = std::max(last_write, node->last_write);
      for (const reg_value &v : node->values) {
        // The user's layer must be read first, since its names decide which of the machine's
        // values are skipped: A, B over B, C gives A, B, C.
        if (user) users_names.insert(fold(v.name));
        else if (users_names.count(fold(v.name))) continue;
        out.push_back(v);
      }
      return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

LSTATUS write_target(const open_key &k, open_key &out) {
  if (!k.merged()) {
    out = k;
    return ERROR_SUCCESS;
  }
  bool in_user, in_machine;
  if (LSTATUS status = find_in_layers(k, {}, in_user, in_machine); status != ERROR_SUCCESS) return status;
  layer_pair pair = layers(k);
  // The machine's key is also the answer when neither layer has the key, which gets this far only
  // for a predefined k. Its always_exists then lets the write create the path.
  out = in_user ? std::move(pair.user) : std::move(pair.machine);
  return ERROR_SUCCESS;
}

REGSAM map_access(REGSAM desired) {
  // Generic bits are removed before being mapped, so that allows can compare plain key rights.
  // GENERIC_READ | KEY_SET_VALUE becomes KEY_READ | KEY_SET_VALUE; the WOW64 flags are dropped
  // without a replacement.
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

LSTATUS new_key_handle(hive *h, key_path path, REGSAM access, PHKEY result) {
  // The key itself is not looked up here; callers check that it exists first. *result is written
  // only on success.
  HANDLE handle = qm::kernel::insert_handle(std::make_shared<key_object>(h, std::move(path), access));
  if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

const key_node *lookup(const key_node &root, const open_key &k) {
  // Static, so the pointer stays valid after the return. All callers share this node, so it must
  // never be written to.
  static const key_node empty_key;
  const key_node *node = find_key(root, k.path);
  if (!node && k.always_exists) return &empty_key;
  return node;
}

key_node *lookup_for_write(key_node &root, const open_key &k) {
  if (!k.always_exists) return find_key(root, k.path);
  key_node *node = &root;
  bool created;
  // An empty path gives the root. Keys made on the way are not reported, so the caller has to mark
  // the hive changed itself.
  for (const auto &part : k.path) node = &node->ensure_subkey(part, created);
  return node;
}

key_path joined(const key_path &base, const key_path &rest) {
  key_path all = base;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

}  // namespace qm::registry
