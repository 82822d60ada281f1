// Runs the qmreg tool (path from the build: QMREG_PATH) as a child process.
#pragma once
#include <string>
#include <vector>

namespace qm::registry_test {

struct tool_result {
  int exit_code = -1;
  std::string output;  // standard output and standard error
};

// Runs qmreg with args and waits for it; standard input is empty.
tool_result run_qmreg(const std::vector<std::string> &args);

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
