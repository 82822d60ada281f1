// The parts of the desktop room shared by its files: the connection's
// facts (atoms, XInput 2, scale), the native window and the translation of
// input. Everything here is used on the desktop thread only, except where
// a comment says otherwise.
#pragma once
#include <X11/Xlib.h>
#include <cairo.h>

#include <map>
#include <memory>
#include <string>

#include "desktop.h"
#include "scale.h"

namespace quillmere::components::desktop::detail {

// scale.cpp: the scale of the connection's screen (scale.h).
double scale_of(Display *display);

// input.cpp: the pointer through XInput 2 where the server has it, else
// the core events.
class pointer_input {
 public:
  explicit pointer_input(Display *display);
  // What the window must select for the pointer (and the keyboard).
  void select(Window window) const;
  bool uses_xinput2() const { return opcode_ >= 0; }
  // A pointer event of the primary button's strokes (or a move), in device
  // pixels; `target` gets the window it happened in. False for any other
  // event.
  bool translate(XEvent &event, Window &target, pointer_event &out);

 private:
  struct pressure_axis {
    int number = -1;  // -1: the device reports no pressure
    double min = 0, max = 0;
  };
  const pressure_axis &axis_of(int device);

  Display *display_;
  int opcode_ = -1;
  std::map<int, pressure_axis> axes_;  // by source device
};
key key_of(XKeyEvent &event);
// The printable characters the key press types, as UTF-8; empty for none.
std::string text_of(XKeyEvent &event);

// The connection's atoms and facts, made once when it opens.
struct connection_facts {
  Atom wm_protocols = 0, wm_delete_window = 0, net_wm_name = 0, utf8_string = 0;
  double scale = 1;
};

// window.cpp: one window on the server, drawn double-buffered (an image
// surface put onto the window in one go).
class native_window {
 public:
  native_window(Display *display, const connection_facts &facts, const pointer_input &input,
                window_content &content, const window_placement &where);
  ~native_window();
  native_window(const native_window &) = delete;
  native_window &operator=(const native_window &) = delete;

  Window id() const { return id_; }
  double scale() const { return scale_; }
  void resized(int width, int height);
  // Draws `content` when a draw is due.
  void draw(window_content &content);
  bool due = true;
  // The connection broke: the surfaces go without a request to the server.
  void forget_server() { server_gone_ = true; }

 private:
  Display *display_;
  Window id_ = 0;
  double scale_;
  int width_ = 0, height_ = 0;  // device pixels
  void put(unsigned char *pixels, int stride);

  cairo_surface_t *buffer_ = nullptr;
  bool server_gone_ = false;
};

// connection.cpp: errors of the room's connection are recorded here (by
// the Xlib error handler) instead of ending the process.
int take_x_error();

}  // namespace quillmere::components::desktop::detail
