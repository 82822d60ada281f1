/*
 * Finds, adds and removes the keys and values of one hive's tree in memory. Subkeys are found by
 * folded name in a map, values by comparing names in order. Nothing here locks, and the pointers
 * returned lead into the tree, so they must not outlive a removal.
 */
#include "registry/key_tree.h"

#include <time.h>

#include "registry/text_codec.h"

namespace qm::registry {

reg_value *key_node::find_value(std::u16string_view value_name) {
  for (auto &v : values)
    if (same_name(v.name, value_name)) return &v;
  return nullptr;
}

const reg_value *key_node::find_value(std::u16string_view value_name) const {
  return const_cast<key_node *>(this)->find_value(value_name);
}

key_node *key_node::find_subkey(std::u16string_view key_name) const {
  auto it = subkeys.find(fold(key_name));
  return it == subkeys.end() ? nullptr : it->second.get();
}

key_node &key_node::ensure_subkey(std::u16string_view key_name, bool &created) {
  // operator[] adds a null slot for a new name, which is filled at once. An existing key keeps the
  // spelling it was created with.
  auto &slot = subkeys[fold(key_name)];
  created = !slot;
  if (created) {
    slot = std::make_unique<key_node>();
    slot->name = key_name;
  }
  return *slot;
}

bool key_node::remove_value(std::u16string_view value_name) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (same_name(it->name, value_name)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

void key_node::touch() {
  // Strictly increasing, so that two writes in one clock tick still differ.
  uint64_t now = filetime_now();
  // With last_write at 100, a clock reading of 100 or 90 gives 101.
  last_write = now > last_write ? now : last_write + 1;
}

key_node *find_key(const key_node &root, const key_path &path, size_t depth) {
  const key_node *node = &root;
  // depth must not exceed path.size(); size() - 1 gives the parent key.
  for (size_t i = 0; i < depth && node; ++i) node = node->find_subkey(path[i]);
  return const_cast<key_node *>(node);
}

uint64_t filetime_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // 100 ns ticks since 1601-01-01.
  constexpr uint64_t epoch_delta = 116444736000000000ULL;
  return epoch_delta + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

}  // namespace qm::registry
