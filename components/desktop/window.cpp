// One window of the desktop on the server: made at the content's size
// times the screen's scale, centred over the window it belongs to (or on
// the screen), with the window manager's close offered, and drawn
// double-buffered: the content draws into an image surface, which is then
// painted onto the window in one go, so that no half-drawn frame shows.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "desktop_internal.h"

namespace quillmere::components::desktop::detail {
namespace {

constexpr int max_side = 8192;  // device pixels: a content's size is bounded

struct rectangle {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the window must be centred: the window it belongs to when the
// server knows it, else the screen.
rectangle centre_area(Display *display, const window_placement &where) {
  const int screen = DefaultScreen(display);
  const rectangle whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  if (!where.over_window) return whole;
  take_x_error();
  XWindowAttributes attributes{};
  const auto over = static_cast<Window>(where.over_window);
  Window child = 0;
  int x = 0, y = 0;
  const bool known = XGetWindowAttributes(display, over, &attributes) &&
                     XTranslateCoordinates(display, over, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XSync(display, False);
  if (take_x_error() != Success || !known) return whole;  // not (or no longer) a window
  return {x, y, attributes.width, attributes.height};
}

}  // namespace

native_window::native_window(Display *display, const connection_facts &facts, const pointer_input &input,
                             window_content &content, const window_placement &where)
    : display_(display), scale_(facts.scale) {
  double width = 0, height = 0;
  content.preferred_size(width, height);
  auto side = [&](double v) {
    return std::clamp(static_cast<int>(std::lround(std::isfinite(v) ? v * scale_ : 1)), 1, max_side);
  };
  width_ = side(width);
  height_ = side(height);
  const int screen = DefaultScreen(display);
  const rectangle area = centre_area(display, where);
  const int screen_width = DisplayWidth(display, screen), screen_height = DisplayHeight(display, screen);
  // Centred, and kept on the screen where it fits.
  const int x = std::clamp(area.x + (area.width - width_) / 2, 0, std::max(0, screen_width - width_));
  const int y = std::clamp(area.y + (area.height - height_) / 2, 0, std::max(0, screen_height - height_));

  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display, screen);
  attributes.bit_gravity = NorthWestGravity;
  id_ = XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWBitGravity, &attributes);
  input.select(id_);

  const std::string title = content.title();
  XStoreName(display, id_, title.c_str());
  XChangeProperty(display, id_, facts.net_wm_name, facts.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(title.data()), static_cast<int>(title.size()));
  XSizeHints *size = XAllocSizeHints();
  if (size) {
    // A fixed size at a place of the program's choosing.
    size->flags = PPosition | USPosition | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    size->min_width = size->max_width = width_;
    size->min_height = size->max_height = height_;
    XSetWMNormalHints(display, id_, size);
    XFree(size);
  }
  XWMHints *hints = XAllocWMHints();
  if (hints) {
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(display, id_, hints);
    XFree(hints);
  }
  Atom protocols = facts.wm_delete_window;
  XSetWMProtocols(display, id_, &protocols, 1);
  target_ = cairo_xlib_surface_create(display, id_, DefaultVisual(display, screen), width_, height_);
  XMapRaised(display, id_);
}

native_window::~native_window() {
  if (buffer_) cairo_surface_destroy(buffer_);
  if (target_) {
    if (server_gone_) cairo_surface_finish(target_);
    cairo_surface_destroy(target_);
  }
  if (!server_gone_ && id_) XDestroyWindow(display_, id_);
}

void native_window::resized(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = std::clamp(width, 1, max_side);
  height_ = std::clamp(height, 1, max_side);
  cairo_xlib_surface_set_size(target_, width_, height_);
  if (buffer_) cairo_surface_destroy(buffer_);
  buffer_ = nullptr;
  due = true;
}

void native_window::draw(window_content &content) {
  if (!due || server_gone_) return;
  due = false;
  if (!buffer_) buffer_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  cairo_t *cr = cairo_create(buffer_);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale_, scale_);
  content.draw(cr, width_ / scale_, height_ / scale_);
  cairo_destroy(cr);
  cairo_surface_flush(buffer_);
  cairo_t *out = cairo_create(target_);
  cairo_set_source_surface(out, buffer_, 0, 0);
  cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
  cairo_paint(out);
  cairo_destroy(out);
  cairo_surface_flush(target_);
}

}  // namespace quillmere::components::desktop::detail
