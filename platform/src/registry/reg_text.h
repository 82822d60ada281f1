// The hive file format: the text of a regedit export ("Windows Registry
// Editor Version 5.00"), one [section] per key, as UTF-8.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "registry/key_tree.h"

namespace qm::registry {

// The whole hive as file text. Section headers start with root.name.
std::string format_hive(const key_node &root);
// A section that breaks Windows' limits (key name length, depth): not loaded,
// and kept in the file as it is.
struct refused_section {
  size_t line;  // from 1
  std::string reason;
};

// Fills root (whose name is the hive's) from file text, leniently. Bytes that
// are not UTF-8 read as U+FFFD, and the lines that hold them are written back
// as they were while unchanged. What the reader does not take in (lines it
// does not understand, sections of other hives, deletions, sections past the
// limits) is kept in root and written back by format_hive, never dropped.
std::vector<refused_section> parse_hive(std::string_view file_text, key_node &root);

}  // namespace qm::registry
