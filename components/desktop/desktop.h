// Windows of the components on the X11 display: the capture window, the pad
// window and the about boxes. One thread of this room owns the connection,
// which opens at the first window and never before, so a process that shows
// none never connects; every callback of a window's content runs on it.
// Nothing of COM here: a component waits for a window's outcome on a layer
// event, pumping its apartment's messages meanwhile.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace quillmere::components::desktop {

struct pointer_event {
  enum class kind { press, move, release } what;
  double x, y;       // window pixels at scale 1 (the window's scale divided out)
  double pressure;   // 0..1 where the device reports it, else -1
  uint32_t time_ms;  // the server's time stamp
};

enum class key { enter, escape, erase /* Delete or BackSpace */, other };

// What a window shows and how it answers; every call comes on the desktop
// thread.
class window_content {
 public:
  virtual ~window_content() = default;
  virtual std::string title() const = 0;
  // The window's size in pixels at scale 1.
  virtual void preferred_size(double &width, double &height) const = 0;
  // `cr` is already scaled by the window's scale; width and height at scale 1.
  virtual void draw(cairo_t *cr, double width, double height) = 0;
  virtual void on_pointer(const pointer_event &e) = 0;
  virtual void on_key(key k) = 0;
  // The printable characters a key press typed (UTF-8), after on_key; a
  // content that takes no text leaves it.
  virtual void on_text(const std::string &typed) { (void)typed; }
  // The window manager asked to close the window (WM_DELETE_WINDOW).
  virtual void on_close_request() = 0;
  // The connection broke: the window is gone.
  virtual void on_display_lost() = 0;
};

struct window_placement {
  uint64_t over_window = 0;  // an X window id: centred over it; 0: centred on the screen
};

// A shown window. Thread-safe; closing twice does nothing; the destructor
// closes. After close() returns, no callback of its content runs.
class window {
 public:
  virtual ~window() = default;
  virtual void redraw() = 0;  // a draw soon (requests are coalesced)
  virtual void close() = 0;
  virtual bool is_open() const = 0;
};

// DISPLAY names a display that can be connected (checked once per value of
// DISPLAY, by connecting and disconnecting).
bool display_available();

// The window, shown; or null with `error` set (no display, refused, ...).
std::unique_ptr<window> open_window(std::shared_ptr<window_content> content, const window_placement &where,
                                    std::string &error);

// Xft.dpi / 96, or the screen's physical dpi / 96; at least 1.
double screen_scale();

}  // namespace quillmere::components::desktop
