// One window of the desktop on the server: made at the content's size
// times the screen's scale, centred over the window it belongs to (or on
// the screen), with the window manager's close offered, and drawn
// double-buffered: the content draws into a Cairo image surface, which is
// then put onto the window in one go, so that no half-drawn frame shows.
// (Not through Cairo's Xlib surface: once the connection has broken, its
// teardown spins inside Xlib, while an image surface needs no server.)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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

// The shift that puts an 8-bit channel at the top of `mask`.
int shift_of(unsigned long mask) { return mask ? std::bit_width(mask) - 8 : 0; }

unsigned long channel(unsigned value, int shift, unsigned long mask) {
  return (shift >= 0 ? static_cast<unsigned long>(value) << shift : value >> -shift) & mask;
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
  XMapRaised(display, id_);
}

native_window::~native_window() {
  if (buffer_) cairo_surface_destroy(buffer_);
  if (server_gone_) return;
  if (id_) XDestroyWindow(display_, id_);
  XSync(display_, False);  // gone from the screen when its owner's close() returns
}

void native_window::resized(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = std::clamp(width, 1, max_side);
  height_ = std::clamp(height, 1, max_side);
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
  put(cairo_image_surface_get_data(buffer_), cairo_image_surface_get_stride(buffer_));
}

void native_window::put(unsigned char *pixels, int stride) {
  const int screen = DefaultScreen(display_);
  Visual *visual = DefaultVisual(display_, screen);
  const int depth = DefaultDepth(display_, screen);
  XImage *image = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width_), static_cast<unsigned>(height_), 32, 0);
  if (!image) return;
  // Cairo's pixels are 0x00RRGGBB words in the machine's order.
  const bool same = image->bits_per_pixel == 32 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                    visual->blue_mask == 0xFF;
  std::vector<unsigned char> converted;
  if (same) {
    image->data = reinterpret_cast<char *>(pixels);
    image->bytes_per_line = stride;
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  } else {
    converted.resize(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height_));
    image->data = reinterpret_cast<char *>(converted.data());
    const int r = shift_of(visual->red_mask) - 16, g = shift_of(visual->green_mask) - 8,
              b = shift_of(visual->blue_mask);
    for (int y = 0; y < height_; ++y) {
      const auto *row = reinterpret_cast<const uint32_t *>(pixels + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width_; ++x) {
        const uint32_t p = row[x];
        XPutPixel(image, x, y,
                  channel(p & 0xFF0000, r, visual->red_mask) | channel(p & 0xFF00, g, visual->green_mask) |
                      channel(p & 0xFF, b, visual->blue_mask));
      }
    }
  }
  XPutImage(display_, id_, DefaultGC(display_, screen), image, 0, 0, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  image->data = nullptr;  // not the image's to free
  XDestroyImage(image);
}

}  // namespace quillmere::components::desktop::detail
