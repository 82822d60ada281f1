/*
 * Runs child processes for the registry tests, with /dev/null as their input, and turns the way
 * they end into a number. The plain run_qmreg spawns the tool, reads its output from a pipe until
 * the end and then reaps it. The form with options forks instead, because the child has to change
 * its user and wait for a go-ahead before it becomes the tool, and it enforces a deadline. Both
 * read before they reap, since a child facing a full pipe would never exit. A background_command
 * keeps just the process id until it is waited for.
 */
#include "tool_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char **environ;

namespace qm::registry_test {

namespace {

// Blocks until the child ends, and starts over when a signal interrupts the wait. Death by a
// signal gives 128 plus its number, so SIGKILL gives 137. A failed wait gives -1.
int wait_for(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::string qmreg_path() { return QMREG_PATH; }

tool_result run_qmreg(const std::vector<std::string> &args) {
  std::vector<std::string> argv_text = {qmreg_path()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers lead into argv_text, which must not change from here until the child has
  // started.
  std::vector<char *> argv;
  for (auto &a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // With O_CLOEXEC, a child started by another thread at the same time does not keep the write end
  // open, which would delay the end of the output. The copies made by dup2 below lose the flag, so
  // the tool keeps them.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = -1;
  // Returns the error number itself and 0 for success, so it is not compared with -1.
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Must come before the read loop: while this process holds a write end, read would never report
  // the end of the output.
  close(out[1]);
  tool_result result;
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + qmreg_path());
  }
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.output.append(buf, size_t(n));
  }
  close(out[0]);
  result.exit_code = wait_for(pid);
  return result;
}

tool_result run_qmreg(const std::vector<std::string> &args, const tool_options &options) {
  std::vector<std::string> argv_text = {options.program.empty() ? qmreg_path() : options.program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text;
  // A new registry root replaces the inherited entry, so that the tool does not find two. The 17
  // characters compared include the equals sign.
  auto dropped = [&](const char *entry) {
    if (!options.registry_root.empty() && std::strncmp(entry, "QM_REGISTRY_ROOT=", 17) == 0) return true;
    // The check for the equals sign keeps longer names: unsetting PATH does not drop PATHEXT.
    for (const auto &name : options.unset)
      if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') return true;
    return false;
  };
  for (char **e = environ; *e; ++e)
    if (!dropped(*e)) env_text.push_back(*e);
  if (!options.registry_root.empty()) env_text.push_back("QM_REGISTRY_ROOT=" + options.registry_root);
  env_text.insert(env_text.end(), options.environment.begin(), options.environment.end());
  // Both arrays are finished before the fork, because the child may not allocate memory.
  std::vector<char *> argv, envp;
  for (auto &a : argv_text) argv.push_back(a.data());
  for (auto &e : env_text) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  // The first pipe carries the output. The second holds the child back until before_start has run.
  int out[2], go[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec: the test process has threads.
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) _exit(127);
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    if (options.as_nobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(tool_cannot_drop_privileges);
    char started;
    if (read(go[0], &started, 1) != 1) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(go[0]);
  if (pid < 0) {
    close(out[0]);
    close(go[1]);
    throw std::runtime_error("fork failed");
  }
  if (options.before_start) options.before_start(pid);
  char started = 1;
  ssize_t sent = write(go[1], &started, 1);
  (void)sent;
  close(go[1]);

  tool_result result;
  // The clock starts after before_start, so time spent there does not count against the tool.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  char buf[4096];
  for (;;) {
    // Worked out anew in each round, so that a tool which keeps writing does not extend its time.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    int ready = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {  // still running at the deadline: it blocks
      // Killed and then reaped, so that no zombie stays behind. The output read so far is still
      // returned.
      kill(pid, SIGKILL);
      wait_for(pid);
      close(out[0]);
      result.exit_code = tool_timed_out;
      return result;
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, size_t(n));
  }
  close(out[0]);
  result.exit_code = wait_for(pid);
  return result;
}

// Only input and output are redirected, so what the command writes to standard error still shows
// in the test's own output.
background_command::background_command(const std::string &shell_command) {
  std::string command = shell_command;
  char sh[] = "/bin/sh", dash_c[] = "-c";
  char *argv[] = {sh, dash_c, command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, sh, &actions, nullptr, argv, environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ < 0) throw std::runtime_error("cannot start /bin/sh");
}

// Blocks until the command has ended, unless wait() has already collected it.
background_command::~background_command() {
  if (pid_ > 0) wait();
}

int background_command::wait() {
  int code = wait_for(pid_);
  // Marks the process as reaped. Otherwise the destructor would wait for an id that no longer
  // belongs to this object.
  pid_ = -1;
  return code;
}

}  // namespace qm::registry_test
