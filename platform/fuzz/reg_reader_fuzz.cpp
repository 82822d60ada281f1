// The .reg reader on any bytes as a hive file's text: it never crashes, never
// loads a key past Windows' limits, and what it writes back reads back to
// the same text (so a write changes nothing that was not changed).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "registry/key_tree.h"
#include "registry/reg_text.h"

namespace {

using qm::registry::key_node;

std::string read_back(std::string_view text, key_node &root) {
  root.name = u"HKEY_CURRENT_USER";
  qm::registry::parse_hive(text, root);
  return qm::registry::format_hive(root);
}

void check_limits(const key_node &root) {
  struct level {
    const key_node *key;
    size_t depth;
  };
  std::vector<level> pending{{&root, 0}};
  while (!pending.empty()) {
    level at = pending.back();
    pending.pop_back();
    if (at.depth > qm::registry::max_key_depth || (at.depth && at.key->name.size() > qm::registry::max_key_name_length))
      std::abort();
    for (const auto &[folded, sub] : at.key->subkeys) pending.push_back({sub.get(), at.depth + 1});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  key_node first, second;
  std::string written = read_back(std::string_view(reinterpret_cast<const char *>(data), size), first);
  check_limits(first);
  std::string again = read_back(written, second);
  if (again != written) {
    std::fprintf(stderr, "written:\n%s\nwritten again:\n%s\n", written.c_str(), again.c_str());
    std::abort();
  }
  return 0;
}
