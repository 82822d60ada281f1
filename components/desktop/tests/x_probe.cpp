/*
 * Looks at windows from outside the code under test, over an X connection of its own and through
 * the xdotool program. A test usually gets an id from find_window, drives the window with xdotool,
 * and asks a probe for its place or pixels. The probe reads DISPLAY when it is constructed, so the
 * server must be up by then; without a connection its queries return empty answers. Each query
 * syncs first, and X errors are ignored for the whole process, so a window that has vanished is an
 * answer rather than an abort.
 */
#include "x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qmvk_test {
namespace {

Display *display_of(void *connection) { return static_cast<Display *>(connection); }

// Asking of a window that has gone is part of the suite's questions.
int ignore_errors(Display *, XErrorEvent *) { return 0; }

}  // namespace

x_probe::x_probe() {
  const char *name = std::getenv("DISPLAY");
  if (name && *name) connection_ = XOpenDisplay(name);
  // Xlib's default handler ends the process on an error such as BadWindow. The handler is shared
  // by all connections of the process, not just this one.
  XSetErrorHandler(ignore_errors);
}

x_probe::~x_probe() {
  if (connection_) XCloseDisplay(display_of(connection_));
}

x_place x_probe::place_of(std::uint64_t window) const {
  x_place place;
  Display *display = display_of(connection_);
  if (!display) return place;
  XSync(display, False);
  XWindowAttributes attributes{};
  // Zero means that the window is gone; the place goes back with exists still false.
  if (!XGetWindowAttributes(display, static_cast<Window>(window), &attributes)) return place;
  Window child = 0;
  // The attributes give a position relative to the parent, which a window manager may have
  // replaced with its frame; translating the window's origin to the root gives the place on the
  // screen.
  XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0, 0, &place.x, &place.y,
                        &child);
  place.exists = true;
  place.width = attributes.width;
  place.height = attributes.height;
  place.screen_width = DisplayWidth(display, DefaultScreen(display));
  place.screen_height = DisplayHeight(display, DefaultScreen(display));
  return place;
}

long x_probe::pixel(std::uint64_t window, int x, int y) const {
  Display *display = display_of(connection_);
  if (!display) return -1;
  XSync(display, False);
  XImage *image = XGetImage(display, static_cast<Window>(window), x, y, 1, 1, AllPlanes, ZPixmap);
  // A pixel outside the window, or a window that is not viewable, gives an X error and no image.
  if (!image) return -1;
  const long value = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);  // TrueColor 24 of Xvfb
  XDestroyImage(image);
  return value;
}

void x_probe::ask_to_close(std::uint64_t window) const {
  Display *display = display_of(connection_);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window, as
  // a window manager's close is sent.
  XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
  XSync(display, False);
}

std::string xdotool(const std::string &arguments, bool &ok) {
  ok = false;
  // The arguments pass through the shell, so callers quote what it would split or expand. Error
  // output is merged in, so that a failed run can explain itself.
  const std::string command = "timeout 10 xdotool " + arguments + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::string output;
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  const int status = pclose(pipe);
  // A run cut off by timeout exits with 124 and so counts as failed.
  ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

std::uint64_t find_window(const std::string &title) {
  // Generous: a loaded machine (sanitizers, parallel suites) may take seconds to map it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < limit) {
    bool ok = false;
    // The anchors keep "owner" from matching "unknown owner". The title is used as a regular
    // expression within single quotes, so it should hold neither a quote nor pattern characters.
    const std::string found = xdotool("search --name '^" + title + "$'", ok);
    // If several ids are printed, one per line, strtoull stops at the first line's end and the
    // first is used.
    if (ok) return std::strtoull(found.c_str(), nullptr, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

}  // namespace qmvk_test
