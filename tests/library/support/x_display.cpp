#include "support/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char **environ;

// Every suite with a display of its own may kill it under its clients. When
// a room's exit handler returns from the broken connection (as it must, not
// to end the process), libX11 1.8's _XIOError has already unlocked the
// display's mutex, which the function that found the break unlocks once
// more: ThreadSanitizer reports that inside libX11.
extern "C" const char *__tsan_default_suppressions() { return "mutex:libX11.so\n"; }

namespace qmvk_test {
namespace {

constexpr int start_limit_ms = 20000;
constexpr int display_fd = 3;  // where Xvfb writes the display number it took

// The name of the top-level window above `window`, or a note of why none.
std::string top_level_name(Display *display, Window window) {
  Window current = window;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return "<not in the tree>";
    if (children) XFree(children);
    if (parent == root) break;
    current = parent;
  }
  char *name = nullptr;
  if (!XFetchName(display, current, &name) || !name) return "<no name>";
  std::string text = name;
  XFree(name);
  return text;
}

}  // namespace

x_window_facts virtual_display::facts_of(std::uint64_t window) const {
  x_window_facts facts;
  if (!connection_) return facts;
  XSync(connection_, False);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(connection_, static_cast<Window>(window), &attributes)) return facts;
  facts.exists = true;
  facts.width = attributes.width;
  facts.height = attributes.height;
  facts.top_level_name = top_level_name(connection_, static_cast<Window>(window));
  return facts;
}

virtual_display::virtual_display() {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], display_fd);
  // Its notes at start (keyboard maps, extensions) are not the suite's.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string fd_text = std::to_string(display_fd);
  const char *argv[] = {"Xvfb",      "-displayfd", fd_text.c_str(), "-nolisten", "tcp", "-nolisten",
                        "unix",      "-nolock",    "-terminate",    "-screen",   "0",   "800x600x24",
                        nullptr};
  const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    server_ = -1;
    close(pipe_fds[0]);
    error_ = std::string("Xvfb did not start: ") + std::strerror(spawned);
    return;
  }
  // Xvfb writes "<n>\n" once it listens; EOF first means it ended.
  std::string number;
  pollfd waiting{pipe_fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos) {
    if (poll(&waiting, 1, start_limit_ms) <= 0) break;
    char chunk[16];
    const ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    number.append(chunk, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    error_ = "Xvfb gave no display number (not installed, or it ended at start)";
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = -1;
    return;
  }
  const std::string name = ":" + number.substr(0, number.find('\n'));
  connection_ = XOpenDisplay(name.c_str());
  if (!connection_) {
    error_ = "Xvfb answered on " + name + " but refused a connection";
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = -1;
    return;
  }
  name_ = name;
  setenv("DISPLAY", name_.c_str(), 1);
}

void virtual_display::end_server() {
  if (connection_) XCloseDisplay(connection_);
  connection_ = nullptr;
  if (server_ > 0) {
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
  }
  server_ = -1;
}

virtual_display::~virtual_display() {
  if (connection_) XCloseDisplay(connection_);
  // With no other client the server ends now; collect it without waiting
  // for one that still serves the VM.
  if (server_ > 0) waitpid(server_, nullptr, WNOHANG);
}

}  // namespace qmvk_test
