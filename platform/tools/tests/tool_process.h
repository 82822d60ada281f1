// Runs a tool as a child process with a registry of its own and returns
// its exit code and what it wrote to standard output and standard error.
#pragma once
#include <string>
#include <vector>

namespace qm::tools_test {

// A folder made with mkdtemp below the working folder (the build tree),
// removed with everything in it.
class scratch_folder {
 public:
  scratch_folder();
  ~scratch_folder();
  scratch_folder(const scratch_folder &) = delete;
  scratch_folder &operator=(const scratch_folder &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

struct tool_output {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs <program> <args...> with QM_REGISTRY_ROOT=<registry>, stdin empty;
// a program still running after 10 s is killed (exit code 128 + SIGKILL).
tool_output run_tool(const std::string &program, const std::vector<std::string> &args, const std::string &registry);

}  // namespace qm::tools_test
