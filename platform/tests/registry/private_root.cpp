/*
 * Gives the test process one throwaway registry folder and helpers for the hive files in it. The
 * first call of folder() creates it and points QM_REGISTRY_ROOT at it; later calls return the same
 * object, whose destructor removes the folder at exit.
 */
#include "private_root.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qm::registry_test {

namespace {

struct root_folder {
  std::string path;
  root_folder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qm-registry-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
    setenv("QM_REGISTRY_ROOT", path.c_str(), 1);
  }
  ~root_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Made during static initialisation, so before any test touches the registry.
const root_folder &folder() {
  static root_folder f;
  return f;
}
[[maybe_unused]] const bool made_at_start = (folder(), true);

}  // namespace

const std::string &private_root() { return folder().path; }

std::string hive_file(const char *hive_name) { return private_root() + "/" + hive_name + ".reg"; }

// A file that cannot be opened reads as an empty string, with no error.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void replace_file(const std::string &path, const std::string &text) {
  std::string temp = path + ".edit";
  {
    // The inner block closes the stream, so the text is written out before the rename replaces
    // path.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::filesystem::rename(temp, path);
}

}  // namespace qm::registry_test
