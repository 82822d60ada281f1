// Runs the qmreg tool (path from the build: QMREG_PATH) as a child process.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qm::registry_test {

struct tool_result {
  int exit_code = -1;
  std::string output;  // standard output and standard error
};

// Runs qmreg with args and waits for it; standard input is empty.
tool_result run_qmreg(const std::vector<std::string> &args);

// How to run it for a case of its own.
struct tool_options {
  std::string registry_root;              // its QM_REGISTRY_ROOT; empty: this process's
  std::vector<std::string> environment;   // more NAME=value entries
  std::vector<std::string> unset;         // NAMEs taken out of this process's environment
  std::string program;                    // another tool to run; empty: qmreg
  bool as_nobody = false;                 // when run by root: as user and group 65534
  int timeout_ms = 20000;                 // then it is killed: exit_code is tool_timed_out
  std::function<void(int pid)> before_start;  // runs here once qmreg's process exists, before qmreg runs
};
constexpr int tool_timed_out = -2;
constexpr int tool_cannot_drop_privileges = 77;  // the exit code when as_nobody cannot be set up
tool_result run_qmreg(const std::vector<std::string> &args, const tool_options &options);

// Starts a shell command in the background (for many concurrent writers).
class background_command {
 public:
  explicit background_command(const std::string &shell_command);
  ~background_command();
  background_command(const background_command &) = delete;
  background_command &operator=(const background_command &) = delete;
  int wait();  // its exit code

 private:
  int pid_ = -1;
};

std::string qmreg_path();

}  // namespace qm::registry_test
