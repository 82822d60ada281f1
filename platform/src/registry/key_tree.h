// The in-memory form of one hive: a tree of keys, each with its values.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::registry {

// Windows' limits: a key name of at most 255 characters, a tree at most 512
// levels deep below the hive's root.
constexpr size_t max_key_name_length = 255;
constexpr size_t max_key_depth = 512;

struct reg_value {
  std::u16string name;  // empty: the key's default value
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  // The file line(s) it was read from, when they were not well-formed UTF-8:
  // written back as they were while the value is unchanged (its decoded text
  // has U+FFFD where the bad bytes stood). Cleared by any change.
  std::string verbatim;
};

// A key path below a hive's root, one component per key.
using key_path = std::vector<std::u16string>;

struct key_node {
  std::u16string name;  // case as created
  // When a value of this key was last set or deleted (FILETIME ticks); 0 if never.
  uint64_t last_write = 0;
  std::vector<reg_value> values;  // in order of creation, as Windows enumerates them
  // Keyed by the folded name, so enumeration follows Windows' sorted order.
  std::map<std::u16string, std::unique_ptr<key_node>> subkeys;
  // The name's bytes in the file, when they were not well-formed UTF-8.
  std::string verbatim_name;
  // Lines of its sections the reader could not take in, written back as they
  // were, after the values, so that no write loses them.
  std::vector<std::string> unread_lines;
  // At a hive's root only: whole sections the reader did not take in (other
  // hives', deletions, those past the limits), written back at the end.
  std::vector<std::string> unread_sections;

  reg_value *find_value(std::u16string_view value_name);
  const reg_value *find_value(std::u16string_view value_name) const;
  key_node *find_subkey(std::u16string_view key_name) const;
  // The subkey of that name, created when missing (created tells which).
  key_node &ensure_subkey(std::u16string_view key_name, bool &created);
  bool remove_value(std::u16string_view value_name);
  void touch();  // a value changed: stamps last_write
};

key_node *find_key(const key_node &root, const key_path &path, size_t depth);
inline key_node *find_key(const key_node &root, const key_path &path) { return find_key(root, path, path.size()); }

// The current time as FILETIME ticks.
uint64_t filetime_now();

}  // namespace qm::registry
