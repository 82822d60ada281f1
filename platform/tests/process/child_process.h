// Child processes for the tests: started with extra environment variables,
// their standard output and error read through pipes.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace process_test {

class child_process {
 public:
  // Starts argv[0] with argv, the parent's environment plus extra_env
  // ("NAME=value" entries), and pipes for its standard output and error.
  child_process(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env = {});
  child_process(const child_process &) = delete;
  child_process &operator=(const child_process &) = delete;
  ~child_process();  // kills a child still running, and reaps it

  bool started() const { return pid_ > 0; }
  // One line of standard error, without its line feed; empty at its end.
  std::string read_error_line();
  // Everything left on standard output and error, then the child's end.
  void finish();
  const std::string &output() const { return output_; }
  const std::string &error_output() const { return error_; }
  // After finish: the exit status, or -signal for a child killed by one.
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string output_;
  std::string error_;
  std::string pending_error_;
  int status_ = 0;
  bool finished_ = false;
};

}  // namespace process_test
