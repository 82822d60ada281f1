// What the desktop suite asks the X server and xdotool, outside the suite's
// own sources (Xlib's macros clash with gtest): a connection of the suite's
// own reads a window's place and pixels and sends the window manager's
// close; xdotool moves the pointer and types.
#pragma once
#include <cstdint>
#include <string>

namespace qmvk_test {

struct x_place {
  bool exists = false;
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
  int screen_width = 0, screen_height = 0;
};

class x_probe {
 public:
  x_probe();  // connects to DISPLAY
  ~x_probe();
  x_probe(const x_probe &) = delete;
  x_probe &operator=(const x_probe &) = delete;
  bool connected() const { return connection_ != nullptr; }

  x_place place_of(std::uint64_t window) const;
  // 0xRRGGBB of one pixel of the window, or -1 when it cannot be read.
  long pixel(std::uint64_t window, int x, int y) const;
  // A window manager's close: WM_DELETE_WINDOW in WM_PROTOCOLS.
  void ask_to_close(std::uint64_t window) const;

 private:
  void *connection_ = nullptr;
};

// Runs `xdotool <arguments>` (at most 10 s) and gives its output; `ok`
// false when it failed or is missing.
std::string xdotool(const std::string &arguments, bool &ok);
// The id of the window named `title`, waiting up to 5 s for it; 0 if none.
std::uint64_t find_window(const std::string &title);

}  // namespace qmvk_test
