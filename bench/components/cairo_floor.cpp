// The plain Cairo drawing and PNG writing of the floor. It copies the room's
// geometry on purpose (the same picture is the point), but not its code.
#include "cairo_floor.h"

#include <algorithm>
#include <cmath>

namespace quillmere::bench {

namespace {

void set_rgb(cairo_t *cr, uint32_t rgb) {
  // The shift binds tighter than the mask: 0x1A237E splits into 26, 35 and 126, each scaled to
  // Cairo's 0 to 1.
  cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

struct at {
  double x, y;
  float pressure;
};

// Mean pressure is held between 0.1 and 1, then the width is rounded to a quarter pixel. With ink
// width 3, pressures 0.5 and 0.7 give 1.8, drawn as 1.75. A width that would round to zero stays
// unrounded.
double quarter_width(const drawing &d, float p0, float p1) {
  const float p = (p0 + p1) / 2;
  const double w = d.ink_width * (p >= 0.1f ? std::min(double(p), 1.0) : 0.1);
  const double quarters = std::round(w * 4) / 4;
  return quarters > 0 ? quarters : w;
}

// Adds the segment from point i to i + 1, so i + 1 must exist and the path must already stand at
// point i. At either end of the stroke the missing neighbour is replaced by the end point itself.
void curve(cairo_t *cr, const std::vector<at> &a, size_t i) {
  const at &p0 = i > 0 ? a[i - 1] : a[i], &p1 = a[i], &p2 = a[i + 1];
  const at &p3 = i + 2 < a.size() ? a[i + 2] : p2;
  cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6,
                 p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
}

// Cairo hands over the PNG in successive pieces, so each is added at the end of the vector that
// png_with_cairo passes as closure.
cairo_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  auto *out = static_cast<std::vector<uint8_t> *>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_surface draw_with_cairo(const quillmere::ink::ink &ink, const drawing &d) {
  cairo_surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(d.width), int(d.height)));
  cairo_t *cr = cairo_create(surface.get());
  set_rgb(cr, d.background_color);
  cairo_paint(cr);
  // The pad's extent fitted inside the padding, less half an ink width a side.
  const double avail_w = std::max(0.0, d.width - 2.0 * d.padding_x - d.ink_width);
  const double avail_h = std::max(0.0, d.height - 2.0 * d.padding_y - d.ink_width);
  // The smaller ratio keeps the pad's proportions, and the offsets halve what is left over. With
  // the default drawing, a 1000 x 500 pad has 581 x 281 available: scale 0.562, dx 19, dy 9.5.
  const double scale = std::min(avail_w / ink.pad_width, avail_h / ink.pad_height);
  const double dx = d.padding_x + d.ink_width / 2 + (avail_w - ink.pad_width * scale) / 2;
  const double dy = d.padding_y + d.ink_width / 2 + (avail_h - ink.pad_height * scale) / 2;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  set_rgb(cr, d.ink_color);
  std::vector<at> a;
  for (const auto &stroke : ink.strokes) {
    a.clear();
    for (const auto &p : stroke.points) a.push_back({p.x * scale + dx, p.y * scale + dy, p.pressure});
    for (size_t i = 0; i + 1 < a.size();) {
      const double w = quarter_width(d, a[i].pressure, a[i + 1].pressure);
      cairo_set_line_width(cr, w);
      cairo_move_to(cr, a[i].x, a[i].y);
      // Takes at least one segment, then goes on while the width stays equal, so each run is a
      // single path with one line width. Exact comparison works because both widths come from the
      // same rounding.
      do curve(cr, a, i++);
      while (i + 1 < a.size() && quarter_width(d, a[i].pressure, a[i + 1].pressure) == w);
      cairo_stroke(cr);
    }
  }
  cairo_destroy(cr);
  // Pending drawing must reach the image before a caller reads its pixels directly, as the render
  // benchmark's comparison does.
  cairo_surface_flush(surface.get());
  return surface;
}

std::vector<uint8_t> png_with_cairo(const cairo_surface &surface) {
  std::vector<uint8_t> out;
  cairo_surface_write_to_png_stream(surface.get(), append, &out);
  return out;
}

}  // namespace quillmere::bench
