// Hive folders a program can meet on a Linux machine: a FIFO or a directory
// where a file should be, a hive the user may not read, a temporary file a
// crashed writer left, a section deeper than Windows allows. Each case runs
// qmreg on a registry root of its own, with a deadline, so that a call that
// blocks fails the case instead of hanging the suite.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "private_root.h"
#include "tool_runner.h"

namespace {

using namespace qm::registry_test;

constexpr uid_t nobody = 65534;

// A registry root of one case: a fresh folder anyone may pass through (the
// unreadable cases run qmreg as nobody), removed with all it holds.
class scratch_root {
 public:
  scratch_root() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qm-registry-special-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    chmod(path_.c_str(), 0755);
  }
  ~scratch_root() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_root(const scratch_root &) = delete;
  scratch_root &operator=(const scratch_root &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

std::string user_hive(const std::string &root) { return root + "/HKEY_CURRENT_USER.reg"; }

void write_text(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

mode_t file_type(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

mode_t permissions(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

const std::string kept_hive =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kept]\n\"Setting\"=\"kept\"\n";

// A section 10,000 levels deep (Windows allows 512), between two ordinary ones.
std::string deep_hive() {
  std::string deep = "[HKEY_CURRENT_USER";
  for (int i = 0; i < 10000; ++i) deep += "\\a";
  return kept_hive + "\n" + deep + "]\n\"Deep\"=\"x\"\n\n[HKEY_CURRENT_USER\\Software\\After]\n\"B\"=dword:00000002\n";
}

// A hive qmreg may not read in a folder it may write (so that nothing but
// the unread hive stands in the write's way): root's private file in a folder
// of nobody's, for root runs qmreg as nobody; else the user's own file
// without read permission.
void unreadable_hive(const std::string &root) {
  write_text(user_hive(root), kept_hive);
  if (geteuid() != 0) {
    chmod(user_hive(root).c_str(), 0200);
    return;
  }
  chmod(user_hive(root).c_str(), 0600);
  if (chown(root.c_str(), nobody, nobody) != 0) throw std::runtime_error("chown failed");
}

struct special_case {
  const char *label;
  void (*setup)(const std::string &root);
  std::vector<std::string> args;
  bool as_nobody;
  int exit_code;
  std::string output;  // a part of qmreg's output
  void (*check)(const std::string &root);
};

void PrintTo(const special_case &c, std::ostream *os) { *os << c.label; }

const std::vector<std::string> add_value = {"add", "HKCU\\Software\\New", "/v", "V", "/d", "1", "/f"};
const std::string denied = "ERROR: Access is denied.";
const std::string not_a_hive = "ERROR: The system has attempted to load or restore a file into the registry, but the "
                               "specified file is not in a registry file format. (error 1017)";

std::vector<special_case> special_cases() {
  return {
      {"fifo_in_place_of_the_hive_is_refused_at_once",
       [](const std::string &root) { mkfifo(user_hive(root).c_str(), 0600); },
       {"query", "HKCU\\Software"}, false, 1, not_a_hive, nullptr},
      {"fifo_in_place_of_the_hive_is_not_replaced",
       [](const std::string &root) { mkfifo(user_hive(root).c_str(), 0600); }, add_value, false, 1, not_a_hive,
       [](const std::string &root) { EXPECT_EQ(file_type(user_hive(root)), mode_t(S_IFIFO)); }},
      {"directory_in_place_of_the_hive_is_not_replaced",
       [](const std::string &root) { mkdir(user_hive(root).c_str(), 0700); }, add_value, false, 1, "ERROR:",
       [](const std::string &root) { EXPECT_EQ(file_type(user_hive(root)), mode_t(S_IFDIR)); }},
      {"fifo_in_place_of_the_lock_file_is_refused_at_once",
       [](const std::string &root) { mkfifo((root + "/.HKEY_CURRENT_USER.reg.lock").c_str(), 0600); }, add_value,
       false, 1, "ERROR:", nullptr},
      {"unreadable_hive_is_access_denied_not_missing", unreadable_hive,
       {"query", "HKCU\\Software\\Kept", "/v", "Setting"}, true, 1, denied, nullptr},
      {"unreadable_hive_is_never_written_over", unreadable_hive, add_value, true, 1, denied,
       [](const std::string &root) { EXPECT_EQ(read_file(user_hive(root)), kept_hive); }},
      {"user_hive_and_its_lock_are_private", nullptr, add_value, false, 0, "", [](const std::string &root) {
         EXPECT_EQ(permissions(user_hive(root)), mode_t(0600));
         EXPECT_EQ(permissions(root + "/.HKEY_CURRENT_USER.reg.lock"), mode_t(0600));
       }},
      {"machine_hive_is_readable_by_every_user", nullptr, {"add", "HKLM\\Software\\New", "/v", "V", "/d", "1", "/f"},
       false, 0, "", [](const std::string &root) {
         EXPECT_EQ(permissions(root + "/HKEY_LOCAL_MACHINE.reg"), mode_t(0644));
       }},
      {"section_past_the_limits_is_kept_and_the_rest_loads",
       [](const std::string &root) { write_text(user_hive(root), deep_hive()); },
       {"query", "HKCU\\Software\\After", "/v", "B"}, false, 0, "    B    REG_DWORD    0x2\n", nullptr},
      {"section_past_the_limits_survives_a_write_unchanged",
       [](const std::string &root) { write_text(user_hive(root), deep_hive()); }, add_value, false, 0, "",
       [](const std::string &root) {
         std::string text = read_file(user_hive(root));
         std::string deep = deep_hive();
         std::string section = deep.substr(deep.find("[HKEY_CURRENT_USER\\a"));
         section = section.substr(0, section.find("\n\n"));
         EXPECT_NE(text.find(section + "\n"), std::string::npos);
         EXPECT_LT(text.size(), 2 * deep.size());  // it grew to 100 MB when every level wrote its path
         EXPECT_NE(text.find("\"Setting\"=\"kept\""), std::string::npos);
         std::string report = read_file(root + "/debug.log");
         EXPECT_NE(report.find("HKEY_CURRENT_USER.reg line 6: a key 10000 levels deep (at most 512)"),
                   std::string::npos)
             << report;
       }},
  };
}

class SpecialFile : public ::testing::TestWithParam<special_case> {};

TEST_P(SpecialFile, AnswersAtOnceAndLosesNothing) {
  const special_case &c = GetParam();
  scratch_root root;
  if (c.setup) c.setup(root.path());
  tool_options options;
  options.registry_root = root.path();
  options.environment = {"QM_DEBUG_OUTPUT=" + root.path() + "/debug.log"};
  options.as_nobody = c.as_nobody;
  tool_result r = run_qmreg(c.args, options);
  if (r.exit_code == tool_cannot_drop_privileges) GTEST_SKIP() << "cannot run qmreg as user " << nobody;
  ASSERT_NE(r.exit_code, tool_timed_out) << "qmreg blocked";
  EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
  EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  if (c.check) c.check(root.path());
}

INSTANTIATE_TEST_SUITE_P(Hives, SpecialFile, ::testing::ValuesIn(special_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

// The temporary file's name was the process id and a count from 0: one left
// by a crash stopped every later write of a process with the same id (in a
// container, PID 1: for ever).
TEST(TemporaryFile, OneLeftByACrashedWriterOfTheSameIdBlocksNothing) {
  scratch_root root;
  tool_options options;
  options.registry_root = root.path();
  options.before_start = [&](int pid) {
    write_text(root.path() + "/.HKEY_CURRENT_USER.reg." + std::to_string(pid) + ".0.tmp", "half a hive");
  };
  tool_result r = run_qmreg(add_value, options);
  ASSERT_NE(r.exit_code, tool_timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const auto &entry : std::filesystem::directory_iterator(root.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " was left";
}

}  // namespace
