/*
 * Runs a child with its standard output and error on two pipes and collects both as strings. The
 * constructor starts it, read_error_line takes single lines from standard error while it runs, and
 * finish drains both pipes and reaps it. Text read past a returned line waits in pending_error_,
 * which finish moves into error_ before reading on, so the collected text keeps its order.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char **environ;

namespace process_test {

child_process::child_process(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies at 1 and 2 lose the close-on-exec flag, so they are the only pipe ends the child
  // keeps.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char *> env;
  for (char **e = environ; *e; ++e) env.push_back(*e);
  for (const std::string &e : extra_env) env.push_back(const_cast<char *>(e.c_str()));
  env.push_back(nullptr);

  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held these write ends open, its reads would never reach end of file.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

child_process::~child_process() {
  if (pid_ > 0 && !finished_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

std::string child_process::read_error_line() {
  for (;;) {
    size_t newline = pending_error_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_error_.substr(0, newline);
      pending_error_.erase(0, newline + 1);
      error_ += line + "\n";
      return line;
    }
    char buffer[512];
    ssize_t n = read(err_fd_, buffer, sizeof buffer);
    if (n <= 0) {
      std::string rest = std::move(pending_error_);
      pending_error_.clear();
      error_ += rest;
      return rest;
    }
    pending_error_.append(buffer, static_cast<size_t>(n));
  }
}

void child_process::finish() {
  if (finished_ || pid_ <= 0) return;
  error_ += pending_error_;
  pending_error_.clear();
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  int open_pipes = 2;
  // Both pipes are served together, because a child blocked on one full pipe would never close the
  // other.
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (pollfd &p : fds) {
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n <= 0) {
        p.fd = -1;
        --open_pipes;
        continue;
      }
      (p.fd == out_fd_ ? output_ : error_).append(buffer, static_cast<size_t>(n));
    }
  }
  int raw = 0;
  waitpid(pid_, &raw, 0);
  // An exit with 3 gives 3, a death by SIGKILL gives -9.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1000;
  finished_ = true;
}

}  // namespace process_test
