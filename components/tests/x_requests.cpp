// A window manager's close, sent as the ICCCM says: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW.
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
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(x, static_cast<Window>(window), False, NoEventMask, &e) != 0;
  XSync(x, False);
  XCloseDisplay(x);
  return sent;
}

}  // namespace quillmere::components::testing
