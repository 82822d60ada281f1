/*
 * Starts one child process, waits for it with a time limit and collects its exit code and output.
 * The child's output goes to two files in a scratch folder instead of pipes, so it cannot block on
 * a full pipe that nobody reads. The files are read only after the child has been reaped, and the
 * folder goes when run_tool returns or throws.
 */
#include "tool_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace qm::tools_test {

namespace {

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The posix_spawn action list, destroyed on every way out.
class spawn_actions {
 public:
  spawn_actions() { posix_spawn_file_actions_init(&actions_); }
  ~spawn_actions() { posix_spawn_file_actions_destroy(&actions_); }
  spawn_actions(const spawn_actions &) = delete;
  spawn_actions &operator=(const spawn_actions &) = delete;
  posix_spawn_file_actions_t *get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

scratch_folder::scratch_folder() {
  std::string pattern = (std::filesystem::current_path() / "qmtools-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

scratch_folder::~scratch_folder() {
  // With an error code a failed removal is ignored instead of thrown from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

tool_output run_tool(const std::string &program, const std::vector<std::string> &args, const std::string &registry) {
  scratch_folder streams;
  const std::string out_path = streams.path() + "/out", err_path = streams.path() + "/err";

  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // These pointers lead into argv_text, which must not grow or change from here until the spawn.
  for (auto &a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text = {"QM_REGISTRY_ROOT=" + registry};
  // 17 counts the equals sign too, so only this exact variable is dropped and the child sees a
  // single value for it.
  for (char **e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 17) != "QM_REGISTRY_ROOT=") env_text.push_back(*e);
  std::vector<char *> envp;
  for (auto &e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  spawn_actions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(actions.get(), 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + program);
  // A tool that waits for input it will never get (a viewer left listening)
  // is ended, so that the row fails instead of the whole suite hanging.
  int status = 0;
  bool ended_by_test = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // WNOHANG answers 0 while the child runs, which leads on to the deadline check and the short
    // sleep.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (!ended_by_test && std::chrono::steady_clock::now() > deadline) {
      // The loop goes on after the kill, because the child must still be reaped.
      kill(pid, SIGKILL);
      ended_by_test = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  tool_output result;
  // A child ended by SIGKILL, signal 9, gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (ended_by_test) result.err += "\n(still running after 10 s: ended by the test)\n";
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace qm::tools_test
