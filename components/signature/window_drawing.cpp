// The xcb side of drawing into a window: one connection per drawing (a
// Render call is rare and the display may change between calls), the
// window's visual found in the connection's setup, the picture painted
// through a Cairo xcb surface and the server's round trip awaited, so that
// the pixels are there when the call returns.
#include "window_drawing.h"

#include <cairo-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "../common/utf8.h"

namespace quillmere::components::signature {

namespace {

struct connection_closer {
  void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};
struct reply_freer {
  void operator()(void *reply) const { std::free(reply); }
};
template <class T> using reply = std::unique_ptr<T, reply_freer>;
// Cairo keeps a device per xcb connection: finished with the surface, so
// that nothing of it outlives the connection.
struct surface_destroyer {
  void operator()(cairo_surface_t *s) const {
    cairo_surface_finish(s);
    if (cairo_device_t *device = cairo_surface_get_device(s)) cairo_device_finish(device);
    cairo_surface_destroy(s);
  }
};
struct context_destroyer {
  void operator()(cairo_t *c) const { cairo_destroy(c); }
};

xcb_visualtype_t *visual_of(xcb_connection_t *connection, xcb_visualid_t id) {
  for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen))
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth))
      for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
        if (visual.data->visual_id == id) return visual.data;
  return nullptr;
}

std::u16string hex(uint64_t n) {
  static constexpr char16_t digits[] = u"0123456789abcdef";
  std::u16string text;
  do text.insert(text.begin(), digits[n & 0xF]);
  while (n >>= 4);
  return u"0x" + text;
}

}  // namespace

std::optional<std::string> display_name() {
  const char *name = std::getenv("DISPLAY");
  if (!name || !*name) return std::nullopt;
  return std::string(name);
}

outcome draw_in_window(const std::string &display, uint64_t window, int32_t left, int32_t top,
                       const render::image &picture) {
  const std::u16string where = u"the display \"" + utf16_of(display) + u"\"";
  std::unique_ptr<xcb_connection_t, connection_closer> connection(xcb_connect(display.c_str(), nullptr));
  if (xcb_connection_has_error(connection.get())) return {E_FAIL, u"cannot connect to " + where};
  const std::u16string not_a_window = u"the window " + hex(window) + u" is not a window of " + where;
  if (window > UINT32_MAX) return {E_INVALIDARG, not_a_window};
  const auto id = static_cast<xcb_window_t>(window);
  const auto attributes_asked = xcb_get_window_attributes(connection.get(), id);
  const auto geometry_asked = xcb_get_geometry(connection.get(), id);
  xcb_generic_error_t *error = nullptr;
  reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection.get(), attributes_asked, &error));
  std::free(error);
  error = nullptr;
  reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection.get(), geometry_asked, &error));
  std::free(error);
  if (!attributes || !geometry) return {E_INVALIDARG, not_a_window};
  xcb_visualtype_t *visual = visual_of(connection.get(), attributes->visual);
  if (!visual) return {E_FAIL, u"the window " + hex(window) + u" has a visual it cannot draw with"};

  std::unique_ptr<cairo_surface_t, surface_destroyer> surface(
      cairo_xcb_surface_create(connection.get(), id, visual, geometry->width, geometry->height));
  {
    std::unique_ptr<cairo_t, context_destroyer> cr(cairo_create(surface.get()));
    cairo_set_source_surface(cr.get(), picture.surface(), left, top);
    cairo_paint(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      return {E_FAIL, u"drawing into the window failed: " + utf16_of(cairo_status_to_string(cairo_status(cr.get())))};
  }
  cairo_surface_flush(surface.get());
  surface.reset();
  // A round trip: every request before it has been handled.
  reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
  if (!sync || xcb_connection_has_error(connection.get())) return {E_FAIL, u"the connection to " + where + u" broke"};
  return {};
}

}  // namespace quillmere::components::signature
