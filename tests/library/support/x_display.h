// A virtual X display for the suites that need real AWT windows: an Xvfb
// server of the test's own, on a display number it picks itself, reachable
// only through its abstract local socket (no TCP, no socket or lock file
// outside the build tree). The server ends by itself once its last client
// has gone (-terminate): a Java VM's AWT keeps its connection until the
// process ends, so the server outlives the suite's process by a moment
// instead of being killed under a running toolkit.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

struct _XDisplay;  // Xlib's Display, kept out of the suites (its macros clash with gtest)

namespace qmvk_test {

// What the X server says of one window.
struct x_window_facts {
  bool exists = false;
  int width = 0;
  int height = 0;
  std::string top_level_name;  // WM_NAME of its top-level window (the root's child above it)
};

class virtual_display {
 public:
  // Starts Xvfb, connects to it and points DISPLAY at it. A missing Xvfb
  // or one that does not come up leaves started() false and says why.
  virtual_display();
  ~virtual_display();  // closes the connection, the server's first client
  virtual_display(const virtual_display &) = delete;
  virtual_display &operator=(const virtual_display &) = delete;

  bool started() const { return !name_.empty(); }
  const std::string &name() const { return name_; }    // ":<n>"
  const std::string &error() const { return error_; }  // why it did not start
  // Asks the server, after the server has handled everything sent so far.
  x_window_facts facts_of(std::uint64_t window) const;
  // Kills the server at once, as a display that goes away (its own
  // connection closed first, so the suite survives it).
  void end_server();

 private:
  pid_t server_ = -1;
  _XDisplay *connection_ = nullptr;
  std::string name_;
  std::string error_;
};

}  // namespace qmvk_test
