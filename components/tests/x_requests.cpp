// A window manager's close, sent as the ICCCM says (a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW), and a window placed by the test.
#include "x_requests.h"

#include <X11/Xlib.h>

namespace quillmere::components::testing {

bool ask_to_close(const std::string &display, uint64_t window) {
  Display *x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(window);
  e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  // Format 32 makes Xlib read the data as an array of long, even where long has 64 bits, which is
  // why the atom goes in l[0].
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  const bool sent = XSendEvent(x, static_cast<Window>(window), False, NoEventMask, &e) != 0;
  XSync(x, False);
  XCloseDisplay(x);
  return sent;
}

placed_window::placed_window(const std::string &display, int x, int y, int width, int height)
    : display_(XOpenDisplay(display.c_str())) {
  if (!display_) return;
  const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, 0x808080);
  XMapWindow(display_, w);
  // Waits until the server has handled the creation, so the id can be used from another connection
  // as soon as the constructor returns.
  XSync(display_, False);
  id_ = w;
}

placed_window::~placed_window() {
  if (!display_) return;
  // Needs the open connection, so it comes before XCloseDisplay.
  if (id_) XDestroyWindow(display_, static_cast<Window>(id_));
  XCloseDisplay(display_);
}

}  // namespace quillmere::components::testing
