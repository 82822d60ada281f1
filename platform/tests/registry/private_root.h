// Native suites get a registry root of their own: a fresh temporary folder
// per test process, named by QM_REGISTRY_ROOT before any registry call and
// removed at exit. Child processes (qmreg) inherit it.
#pragma once
#include <string>

namespace qm::registry_test {

const std::string &private_root();
std::string hive_file(const char *hive_name);  // e.g. "HKEY_CURRENT_USER"
std::string read_file(const std::string &path);
// Replaces path by a new file with this text, as an editor saving would.
void replace_file(const std::string &path, const std::string &text);

}  // namespace qm::registry_test
