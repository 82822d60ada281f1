// The machine's registry beside the user's: which folder each hive lives in
// for each combination of variables, the modes of a machine root the
// registry makes, a machine root the caller may not write (every write
// ERROR_ACCESS_DENIED, reading still works), and qmregsvr registering into
// it and unregistering without leaving anything behind. Each case runs the
// tools in child processes with roots of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "private_root.h"
#include "tool_runner.h"

namespace {

using namespace qm::registry_test;

constexpr uid_t nobody = 65534;
const std::vector<std::string> root_variables = {"QM_REGISTRY_ROOT", "QM_MACHINE_REGISTRY_ROOT", "XDG_CONFIG_HOME",
                                                 "HOME"};
const std::string empty_hive = "Windows Registry Editor Version 5.00\n";
const std::string first_class = "CLSID\\{A1B2C3D4-5E6F-4A7B-8C9D-0E1F2A3B4C01}\\InprocServer32]";

// A folder of one case holding a user root and a machine root, removed with
// all it holds (made read-only folders too).
class two_roots {
 public:
  two_roots() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qm-machine-registry-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    base_ = pattern;
    chmod(base_.c_str(), 0755);  // nobody passes through it in the cases run as nobody
  }
  ~two_roots() {
    std::error_code ignored;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(base_, ignored))
      if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0755);
    std::filesystem::remove_all(base_, ignored);
  }
  two_roots(const two_roots &) = delete;
  two_roots &operator=(const two_roots &) = delete;

  const std::string &base() const { return base_; }
  std::string user() const { return base_ + "/user"; }
  std::string machine() const { return base_ + "/machine"; }
  std::string machine_hive() const { return machine() + "/HKEY_LOCAL_MACHINE.reg"; }
  std::string user_hive() const { return user() + "/HKEY_CURRENT_USER.reg"; }

  // Runs a tool (qmreg unless program names another) on these two roots.
  tool_result run(const std::vector<std::string> &args, const std::string &program = "", bool as_nobody = false) const {
    tool_options options;
    options.registry_root = user();
    options.environment = {"QM_MACHINE_REGISTRY_ROOT=" + machine()};
    options.unset = {"QM_MACHINE_REGISTRY_ROOT"};
    options.program = program;
    options.as_nobody = as_nobody;
    return run_qmreg(args, options);
  }

 private:
  std::string base_;
};

void write_text(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

mode_t permissions(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool present(const std::string &path) { return std::filesystem::exists(path); }

// --- Which folder holds which hive -------------------------------------

struct root_case {
  const char *behaviour;
  std::vector<std::string> environment;  // "@" stands for the case's folder
  std::string machine, user;             // the roots qmregsvr names
};

std::string placed(std::string text, const std::string &base) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, base);
  return text;
}

class RootSelection : public ::testing::TestWithParam<root_case> {};

TEST_P(RootSelection, NamesTheFoldersAndMakesNone) {
  const root_case &c = GetParam();
  two_roots folder;
  tool_options options;
  options.unset = root_variables;
  for (const auto &e : c.environment) options.environment.push_back(placed(e, folder.base()));
  options.program = QMREGSVR_PATH;
  tool_result r = run_qmreg({"/?"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Machine registry: " + placed(c.machine, folder.base()) + "\n"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("User registry: " + placed(c.user, folder.base()) + "\n"), std::string::npos) << r.output;
  // Asking where they are makes no folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.base()));
}

INSTANTIATE_TEST_SUITE_P(
    Variables, RootSelection,
    ::testing::Values(
        root_case{"NeitherTheSystemsMachineRoot", {"XDG_CONFIG_HOME=@/config"}, "/var/lib/qmwin/registry",
                  "@/config/qmwin/registry"},
        root_case{"NeitherNorXdgTheHomeFolder", {"HOME=@/home"}, "/var/lib/qmwin/registry",
                  "@/home/.config/qmwin/registry"},
        root_case{"RegistryRootAloneHoldsEveryHive", {"QM_REGISTRY_ROOT=@/all"}, "@/all", "@/all"},
        root_case{"MachineRootBesideTheRegistryRoot",
                  {"QM_REGISTRY_ROOT=@/user", "QM_MACHINE_REGISTRY_ROOT=@/machine"},
                  "@/machine",
                  "@/user"},
        root_case{"MachineRootAlone",
                  {"QM_MACHINE_REGISTRY_ROOT=@/machine", "XDG_CONFIG_HOME=@/config"},
                  "@/machine",
                  "@/config/qmwin/registry"},
        root_case{"EmptyMachineRootCountsAsUnset", {"QM_MACHINE_REGISTRY_ROOT=", "QM_REGISTRY_ROOT=@/all"}, "@/all",
                  "@/all"},
        root_case{"EmptyRegistryRootCountsAsUnset",
                  {"QM_REGISTRY_ROOT=", "XDG_CONFIG_HOME=@/config"},
                  "/var/lib/qmwin/registry",
                  "@/config/qmwin/registry"}),
    [](const auto &info) { return std::string(info.param.behaviour); });

// Both folders through the module's exports, as a program written for
// Windows finds them: this suite names only QM_REGISTRY_ROOT, so both are it.
TEST(RootExports, AnswerAsGetEnvironmentVariable) {
  HMODULE registry = GetModuleHandleW(reinterpret_cast<LPCWSTR>(u"advapi32.dll"));
  ASSERT_NE(registry, nullptr);
  using get_root_fn = DWORD(WINAPI *)(LPWSTR, DWORD);
  for (const char *name : {"QmGetRegistryRootW", "QmGetMachineRegistryRootW"}) {
    auto get_root = reinterpret_cast<get_root_fn>(reinterpret_cast<void (*)()>(GetProcAddress(registry, name)));
    ASSERT_NE(get_root, nullptr) << name;
    const std::u16string expected(private_root().begin(), private_root().end());
    const DWORD needed = DWORD(expected.size() + 1);
    EXPECT_EQ(get_root(nullptr, 0), needed) << name;
    std::u16string buffer(needed, u'?');
    EXPECT_EQ(get_root(reinterpret_cast<LPWSTR>(buffer.data()), needed - 1), needed) << name;
    EXPECT_EQ(buffer, std::u16string(needed, u'?')) << name << ": too small a buffer is left alone";
    EXPECT_EQ(get_root(reinterpret_cast<LPWSTR>(buffer.data()), needed), needed - 1) << name;
    EXPECT_EQ(buffer, expected + u'\0') << name;
  }
}

// --- The folders it makes ----------------------------------------------

TEST(MachineRoot, FoldersItMakesAreEveryonesToReadWhateverTheUmask) {
  two_roots folder;
  tool_options options;
  options.registry_root = folder.user();
  options.environment = {"QM_MACHINE_REGISTRY_ROOT=" + folder.base() + "/var/lib/qmwin/registry"};
  options.unset = {"QM_MACHINE_REGISTRY_ROOT"};
  options.program = "/bin/sh";
  tool_result r = run_qmreg({"-c", "umask 077 && exec \"$0\" \"$@\"", qmreg_path(), "add", "HKLM\\Software\\Quillmere",
                             "/v", "TraceFlags", "/t", "REG_DWORD", "/d", "0x30", "/f"},
                            options);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const char *made : {"/var", "/var/lib", "/var/lib/qmwin", "/var/lib/qmwin/registry"})
    EXPECT_EQ(permissions(folder.base() + made), 0755u) << made;
  EXPECT_EQ(permissions(folder.base() + "/var/lib/qmwin/registry/HKEY_LOCAL_MACHINE.reg"), 0644u);
  // A write of the machine's hive touches nothing of the user's.
  EXPECT_FALSE(present(folder.user()));
}

// --- A machine root the caller may not write ---------------------------

// How the machine root is kept from the caller.
enum class locked_by {
  mode,   // a folder without any write bit: refused by the registry itself, for root too
  owner,  // root's folder and lock file, written by nobody (by someone else when not root)
};

struct denied_case {
  const char *behaviour;
  std::vector<std::string> args;
  int exit_code;
  const char *output;
};

const std::string machine_text = empty_hive +
                                 "\n[HKEY_LOCAL_MACHINE\\Software\\Quillmere]\n\"TraceFlags\"=dword:00000030\n"
                                 "\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\Machine.Class]\n@=\"machine\"\n";
const std::string user_text = empty_hive + "\n[HKEY_CURRENT_USER\\Software\\Classes\\User.Class]\n@=\"user\"\n";

class ReadOnlyMachineRoot : public ::testing::TestWithParam<std::tuple<locked_by, denied_case>> {};

TEST_P(ReadOnlyMachineRoot, RefusesEveryWriteOfItAndReadsOn) {
  const auto &[lock, c] = GetParam();
  two_roots folder;
  write_text(folder.machine_hive(), machine_text);
  write_text(folder.machine() + "/.HKEY_LOCAL_MACHINE.reg.lock", "");
  write_text(folder.user_hive(), user_text);
  bool as_nobody = false;
  if (lock == locked_by::mode) {
    chmod(folder.machine().c_str(), 0555);
  } else if (geteuid() == 0) {
    // Root's machine root, as the package leaves it; the user's root is nobody's own.
    chmod(folder.machine_hive().c_str(), 0644);
    chmod((folder.machine() + "/.HKEY_LOCAL_MACHINE.reg.lock").c_str(), 0600);
    for (const auto &p : {folder.user(), folder.user_hive()})
      if (chown(p.c_str(), nobody, nobody) != 0) FAIL() << "chown failed";
    as_nobody = true;
  } else {
    // Not root: a folder this user may write, with a lock file it may not open to write.
    chmod((folder.machine() + "/.HKEY_LOCAL_MACHINE.reg.lock").c_str(), 0400);
  }
  tool_result r = folder.run(c.args, "", as_nobody);
  ASSERT_NE(r.exit_code, tool_cannot_drop_privileges) << "as user " << nobody;
  EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
  EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  EXPECT_EQ(read_file(folder.machine_hive()), machine_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyMachineRoot,
    ::testing::Combine(
        ::testing::Values(locked_by::mode, locked_by::owner),
        ::testing::Values(
            denied_case{"ReadingTheMachineWorks", {"query", "HKLM\\Software\\Quillmere"}, 0, "TraceFlags"},
            denied_case{"ReadingClassesSeesBoth", {"query", "HKCR", "/s"}, 0, "Machine.Class"},
            denied_case{"WritingTheMachineIsDenied",
                        {"add", "HKLM\\Software\\Quillmere", "/v", "TraceFile", "/d", "x", "/f"},
                        1,
                        "Access is denied."},
            denied_case{"DeletingFromTheMachineIsDenied",
                        {"delete", "HKLM\\Software\\Quillmere", "/f"},
                        1,
                        "Access is denied."},
            denied_case{"ANewClassIsTheMachinesSoDenied", {"add", "HKCR\\New.Class", "/ve", "/d", "x", "/f"}, 1,
                        "Access is denied."},
            denied_case{"AClassOfTheMachinesIsDenied",
                        {"add", "HKCR\\Machine.Class", "/ve", "/d", "x", "/f"},
                        1,
                        "Access is denied."},
            denied_case{"AClassOfTheUsersStillWrites", {"add", "HKCR\\User.Class", "/ve", "/d", "x", "/f"}, 0,
                        "completed successfully"},
            denied_case{"TheUsersHiveStillWrites", {"add", "HKCU\\Software\\Mine", "/v", "V", "/d", "1", "/f"}, 0,
                        "completed successfully"})),
    [](const auto &info) {
      return std::string(std::get<0>(info.param) == locked_by::mode ? "NoWriteBit_" : "NotTheOwner_") +
             std::get<1>(info.param).behaviour;
    });

// --- qmregsvr ------------------------------------------------------------

TEST(MachineRegistration, GoesToTheMachineAndLeavesNothingWhenUndone) {
  two_roots folder;
  tool_result r = folder.run({"/s", TEST_SERVER_PATH}, QMREGSVR_PATH);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(read_file(folder.machine_hive()).find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\" + first_class),
            std::string::npos);
  EXPECT_FALSE(present(folder.user_hive()));
  // Seen through the merged classes of the same user.
  r = folder.run({"query", "HKCR\\" + first_class.substr(0, first_class.size() - 1)});
  EXPECT_EQ(r.exit_code, 0) << r.output;

  r = folder.run({"/u", "/s", TEST_SERVER_PATH}, QMREGSVR_PATH);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // An empty hive: not even the Software\Classes it made to reach the classes.
  EXPECT_EQ(read_file(folder.machine_hive()), empty_hive);
  EXPECT_FALSE(present(folder.user_hive()));
}

TEST(MachineRegistration, UndoingKeepsWhatWasThereBefore) {
  two_roots folder;
  const std::string before = empty_hive +
                             "\n[HKEY_LOCAL_MACHINE\\Software\\Quillmere]\n\"TraceFlags\"=dword:00000030\n"
                             "\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}]\n"
                             "@=\"other\"\n";
  write_text(folder.machine_hive(), before);
  ASSERT_EQ(folder.run({"/s", TEST_SERVER_PATH}, QMREGSVR_PATH).exit_code, 0);
  ASSERT_EQ(folder.run({"/u", "/s", TEST_SERVER_PATH}, QMREGSVR_PATH).exit_code, 0);
  const std::string after = read_file(folder.machine_hive());
  EXPECT_NE(after.find("[HKEY_LOCAL_MACHINE\\Software\\Quillmere]\n"), std::string::npos) << after;
  EXPECT_NE(after.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}]\n"
                       "@=\"other\"\n"),
            std::string::npos)
      << after;
  EXPECT_EQ(after.find("A1B2C3D4"), std::string::npos) << after;
}

TEST(MachineRegistration, PerUserGoesToTheUsersClassesOnly) {
  two_roots folder;
  ASSERT_EQ(folder.run({"/s", "/user", TEST_SERVER_PATH}, QMREGSVR_PATH).exit_code, 0);
  EXPECT_NE(read_file(folder.user_hive()).find("[HKEY_CURRENT_USER\\Software\\Classes\\" + first_class),
            std::string::npos);
  EXPECT_FALSE(present(folder.machine()));
  ASSERT_EQ(folder.run({"/u", "/s", "/user", TEST_SERVER_PATH}, QMREGSVR_PATH).exit_code, 0);
  EXPECT_EQ(read_file(folder.user_hive()), empty_hive);
  EXPECT_FALSE(present(folder.machine()));
}

TEST(MachineRegistration, AReadOnlyMachineRootIsRefusedAndNamesTheWayOut) {
  two_roots folder;
  write_text(folder.machine_hive(), empty_hive);
  chmod(folder.machine().c_str(), 0555);
  tool_result r = folder.run({TEST_SERVER_PATH}, QMREGSVR_PATH);
  EXPECT_EQ(r.exit_code, 5) << r.output;
  EXPECT_NE(r.output.find("The machine's registry in " + folder.machine() + " cannot be written."),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Access is denied."), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("/user"), std::string::npos) << r.output;
  EXPECT_EQ(read_file(folder.machine_hive()), empty_hive);
  r = folder.run({"/user", TEST_SERVER_PATH}, QMREGSVR_PATH);
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
