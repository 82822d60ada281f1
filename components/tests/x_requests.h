// What a window manager asks of a window, sent from a connection of the
// test's own (Xlib stays out of the suites: its macros clash with gtest).
#pragma once
#include <cstdint>
#include <string>

struct _XDisplay;

namespace quillmere::components::testing {

// Sends WM_DELETE_WINDOW to the window on the named display, as a window
// manager's close does; false when the display or the window is not there.
bool ask_to_close(const std::string &display, uint64_t window);

// A plain window of the test's own, shown at a place of the screen (no
// window manager moves it), such as an application's window a capture
// window is centred over.
class placed_window {
 public:
  placed_window(const std::string &display, int x, int y, int width, int height);
  ~placed_window();
  placed_window(const placed_window &) = delete;
  placed_window &operator=(const placed_window &) = delete;
  uint64_t id() const { return id_; }  // 0 when it could not be made

 private:
  _XDisplay *display_ = nullptr;
  uint64_t id_ = 0;
};

}  // namespace quillmere::components::testing
