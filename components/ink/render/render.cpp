// Drawing strokes with Cairo: the mapping from pad units to pixels (fitted or
// at true size), then each stroke as one path, or segment by segment when its
// width follows the pen's pressure, with round caps and joins.
#include "render.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace quillmere::render {

image &image::operator=(image &&other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = other.surface_;
    other.surface_ = nullptr;
  }
  return *this;
}

image::~image() {
  if (surface_) cairo_surface_destroy(surface_);
}

uint32_t image::width() const { return surface_ ? uint32_t(cairo_image_surface_get_width(surface_)) : 0; }
uint32_t image::height() const { return surface_ ? uint32_t(cairo_image_surface_get_height(surface_)) : 0; }

namespace {

// Cairo keeps each colour multiplied by alpha.
uint32_t unpremultiplied(uint32_t v) {
  uint32_t a = v >> 24;
  if (a == 0) return 0;
  if (a == 255) return v;
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return a << 24 | un(v >> 16 & 0xFF) << 16 | un(v >> 8 & 0xFF) << 8 | un(v & 0xFF);
}

const uint32_t *row_of(cairo_surface_t *s, uint32_t y) {
  const unsigned char *data = cairo_image_surface_get_data(s);
  return reinterpret_cast<const uint32_t *>(data + size_t(y) * cairo_image_surface_get_stride(s));
}

}  // namespace

uint32_t image::pixel(uint32_t x, uint32_t y) const {
  cairo_surface_flush(surface_);
  return unpremultiplied(row_of(surface_, y)[x]);
}

std::vector<uint32_t> image::straight_pixels() const {
  std::vector<uint32_t> px;
  if (!surface_) return px;
  cairo_surface_flush(surface_);
  px.reserve(size_t(width()) * height());
  for (uint32_t y = 0; y < height(); ++y) {
    const uint32_t *row = row_of(surface_, y);
    for (uint32_t x = 0; x < width(); ++x) px.push_back(unpremultiplied(row[x]));
  }
  return px;
}

namespace {

struct context_owner {
  cairo_t *cr;
  ~context_owner() { cairo_destroy(cr); }
};

struct point {
  double x, y;
  float pressure;
};

struct rect {
  double x0, y0, w, h;
};

// The bounding box of the finite points, if there is one.
std::optional<rect> strokes_extent(const quillmere::ink::ink &strokes) {
  double lo_x = std::numeric_limits<double>::infinity(), lo_y = lo_x;
  double hi_x = -lo_x, hi_y = -lo_x;
  for (const auto &s : strokes.strokes)
    for (const auto &p : s.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
      lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
    }
  if (lo_x > hi_x) return std::nullopt;
  return rect{lo_x, lo_y, hi_x - lo_x, hi_y - lo_y};
}

// The side of the area inside the padding (none when the padding takes it all).
double inner_size(uint32_t side, uint32_t padding) { return std::max(0.0, double(side) - 2.0 * padding); }

// Pad units to pixels: x' = x * scale + dx.
struct mapping {
  double scale, dx, dy;
};

mapping place_extent(const rect &ext, const quillmere::ink::ink &strokes, const render_options &o) {
  // Points are placed half an ink width inside the padding, so that the ink
  // itself stays out of it.
  double inset = o.ink_width / 2;
  double left = o.padding_x + inset, top = o.padding_y + inset;
  double avail_w = std::max(0.0, inner_size(o.width, o.padding_x) - o.ink_width);
  double avail_h = std::max(0.0, inner_size(o.height, o.padding_y) - o.ink_width);
  if (o.place == placement::clip) {
    double scale = strokes.pad_resolution ? 96.0 / strokes.pad_resolution : 1.0;
    return {scale, left - ext.x0 * scale, top - ext.y0 * scale};
  }
  double inf = std::numeric_limits<double>::infinity();
  double sx = ext.w > 0 ? avail_w / ext.w : inf, sy = ext.h > 0 ? avail_h / ext.h : inf;
  double scale = std::min(sx, sy);
  if (scale == inf) scale = 1;  // a single point: centred
  return {scale, left + (avail_w - ext.w * scale) / 2 - ext.x0 * scale,
          top + (avail_h - ext.h * scale) / 2 - ext.y0 * scale};
}

void set_color(cairo_t *cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Appends the piece from a[i] to a[i+1]: a Catmull-Rom curve (as a cubic
// Bézier) when smoothing, else a straight segment.
void add_segment(cairo_t *cr, const std::vector<point> &a, size_t i, bool smooth) {
  const point &p1 = a[i], &p2 = a[i + 1];
  if (!smooth) {
    cairo_line_to(cr, p2.x, p2.y);
    return;
  }
  const point &p0 = i > 0 ? a[i - 1] : p1;
  const point &p3 = i + 2 < a.size() ? a[i + 2] : p2;
  cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6,
                 p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
}

// Pressure 0..1 scales the width, down to a tenth so that a light touch
// still shows (NaN counts as the lightest).
double pressure_scale(float pressure) {
  return pressure >= 0.1f ? std::min(double(pressure), 1.0) : 0.1;
}

void draw_stroke(cairo_t *cr, const std::vector<point> &a, bool by_pressure, const render_options &o) {
  if (a.size() == 1) {
    double w = o.ink_width * (by_pressure ? pressure_scale(a[0].pressure) : 1.0);
    cairo_new_path(cr);
    cairo_arc(cr, a[0].x, a[0].y, w / 2, 0, 2 * M_PI);
    cairo_fill(cr);
    return;
  }
  if (!by_pressure) {
    cairo_set_line_width(cr, o.ink_width);
    cairo_move_to(cr, a[0].x, a[0].y);
    for (size_t i = 0; i + 1 < a.size(); ++i) add_segment(cr, a, i, o.smooth);
    cairo_stroke(cr);
    return;
  }
  // Cairo strokes a path at one width: the pieces are grouped into runs of
  // one width (in quarter pixels, finer than the eye tells apart), each run
  // one path, and the round caps of neighbouring runs meet as a round join.
  auto width_of = [&](size_t i) {
    double w = o.ink_width * pressure_scale((a[i].pressure + a[i + 1].pressure) / 2);
    double quarters = std::round(w * 4) / 4;
    return quarters > 0 ? quarters : w;
  };
  for (size_t i = 0; i + 1 < a.size();) {
    double w = width_of(i);
    cairo_set_line_width(cr, w);
    cairo_move_to(cr, a[i].x, a[i].y);
    do add_segment(cr, a, i++, o.smooth);
    while (i + 1 < a.size() && width_of(i) == w);
    cairo_stroke(cr);
  }
}

// The text across the middle of the area inside the padding, sized to span
// four fifths of its width, in the ink's colour at a sixth of its strength.
void draw_watermark(cairo_t *cr, const render_options &o) {
  double area_w = inner_size(o.width, o.padding_x), area_h = inner_size(o.height, o.padding_y);
  if (area_w <= 0 || area_h <= 0) return;
  cairo_save(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 100);
  cairo_text_extents_t e;
  cairo_text_extents(cr, o.watermark.c_str(), &e);
  if (e.width > 0 && e.height > 0) {
    double size = std::min(100 * 0.8 * area_w / e.width, 100 * 0.8 * area_h / e.height);
    cairo_set_font_size(cr, size);
    cairo_text_extents(cr, o.watermark.c_str(), &e);
    cairo_set_source_rgba(cr, (o.ink_color >> 16 & 0xFF) / 255.0, (o.ink_color >> 8 & 0xFF) / 255.0,
                          (o.ink_color & 0xFF) / 255.0, 1.0 / 6);
    cairo_move_to(cr, o.padding_x + (area_w - e.width) / 2 - e.x_bearing,
                  o.padding_y + (area_h - e.height) / 2 - e.y_bearing);
    cairo_show_text(cr, o.watermark.c_str());
  }
  cairo_restore(cr);
}

// Where one side of the seal picture starts: 1 at the start of the area, 2
// at its end, anything else centred.
double aligned(int32_t align, double area, double size) {
  return align == 1 ? 0 : align == 2 ? area - size : (area - size) / 2;
}

// The seal picture scaled to fit the area inside the padding (its
// proportions kept), then by its percentages, placed by its alignment, and
// painted with the opacity its transparency leaves.
void draw_seal(cairo_t *cr, const seal_picture &seal, const render_options &o) {
  const double area_w = inner_size(o.width, o.padding_x), area_h = inner_size(o.height, o.padding_y);
  if (!seal.picture || !*seal.picture || area_w <= 0 || area_h <= 0) return;
  const double pic_w = seal.picture->width(), pic_h = seal.picture->height();
  const double fit = std::min(area_w / pic_w, area_h / pic_h);
  const double sx = fit * std::clamp(seal.h_scale, 1, 1000) / 100, sy = fit * std::clamp(seal.v_scale, 1, 1000) / 100;
  const double opacity = 1 - std::clamp(seal.transparency, 0, 100) / 100.0;
  cairo_save(cr);
  cairo_translate(cr, o.padding_x + aligned(seal.h_align, area_w, pic_w * sx),
                  o.padding_y + aligned(seal.v_align, area_h, pic_h * sy));
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, seal.picture->surface(), 0, 0);
  // The edge pixels carry on to the clip, so a scaled edge does not fade into nothing.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, pic_w, pic_h);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
}

}  // namespace

render_result render_strokes(const quillmere::ink::ink &strokes, const render_options &o) {
  render_result out;
  if (o.width == 0 || o.height == 0 || o.width > max_image_side || o.height > max_image_side ||
      uint64_t(o.width) * o.height > max_image_pixels) {
    out.error = "the image size must be 1 to 16384 pixels a side and at most 64 Mi pixels";
    return out;
  }
  if (!std::isfinite(o.ink_width) || o.ink_width < 0 || o.ink_width > max_image_side) {
    out.error = "the ink width must be a finite number of pixels, 0 to 16384";
    return out;
  }
  // Checked here: Cairo's own refusal of such text leaks inside fontconfig.
  if (!g_utf8_validate_len(o.watermark.data(), o.watermark.size(), nullptr)) {
    out.error = "the watermark text is not UTF-8";
    return out;
  }
  image img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(o.width), int(o.height)));
  if (cairo_surface_status(img.surface()) != CAIRO_STATUS_SUCCESS) {
    out.error = "no memory for an image of this size";
    return out;
  }
  context_owner ctx{cairo_create(img.surface())};
  cairo_t *cr = ctx.cr;
  if (!o.transparent_background) {
    set_color(cr, o.background_color);
    cairo_paint(cr);
  }
  // Everything drawn from here on stays out of the padding.
  cairo_rectangle(cr, o.padding_x, o.padding_y, inner_size(o.width, o.padding_x), inner_size(o.height, o.padding_y));
  cairo_clip(cr);
  if (o.seal) draw_seal(cr, *o.seal, o);
  if (!o.watermark.empty()) draw_watermark(cr, o);
  std::optional<rect> ext = strokes_extent(strokes);
  if (ext && o.ink_width > 0) {
    if (o.extent == extent::pad && strokes.pad_width && strokes.pad_height)
      ext = rect{0, 0, double(strokes.pad_width), double(strokes.pad_height)};
    mapping m = place_extent(*ext, strokes, o);
    cairo_set_antialias(cr, o.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set_color(cr, o.ink_color);
    bool by_pressure = o.pressure_width && (strokes.channels & quillmere::ink::channel_pressure);
    std::vector<point> a;
    for (const auto &s : strokes.strokes) {
      a.clear();
      for (const auto &p : s.points)
        if (std::isfinite(p.x) && std::isfinite(p.y))
          a.push_back({p.x * m.scale + m.dx, p.y * m.scale + m.dy, p.pressure});
      if (!a.empty()) draw_stroke(cr, a, by_pressure, o);
    }
  }
  cairo_surface_flush(img.surface());
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    out.error = std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr));
    return out;
  }
  out.value = std::move(img);
  return out;
}

}  // namespace quillmere::render
