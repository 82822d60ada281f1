// The hive file format: the text of a regedit export ("Windows Registry
// Editor Version 5.00"), one [section] per key, as UTF-8.
#pragma once
#include <string>
#include <string_view>

#include "registry/key_tree.h"

namespace qm::registry {

// The whole hive as file text. Section headers start with root.name.
std::string format_hive(const key_node &root);
// Fills root (whose name is the hive's) from file text, leniently: lines it
// does not understand, and sections of other hives, are skipped.
void parse_hive(std::string_view file_text, key_node &root);

}  // namespace qm::registry
