// The pad's drawing. Text uses Cairo's own font selection (family, weight,
// size in points at the pad's resolution), one line per object; the ink of
// the pen goes through the shared renderer at true size, so that a stroke
// on the screen looks as the signature's rendering does.
#include "screen_render.h"

#include <algorithm>
#include <cmath>

#include "../common/utf8.h"
#include "encode.h"
#include "render.h"

namespace quillmere::components::wizard {

namespace {

constexpr double ink_width = 2.0;  // pixels
constexpr double text_inset = 6.0;  // pixels between a box's edge and its text
// Side in pixels, whatever the pad's resolution; the tick's points in draw_check_box are set out
// for this size and must change with it.
constexpr int32_t check_square = 24;
constexpr int32_t check_gap = 8;

// Owns the cairo_t for a scope. Where a surface is moved away afterwards, the context sits in a
// block of its own so that it is destroyed first.
struct context {
  cairo_t *cr;
  explicit context(cairo_surface_t *s) : cr(cairo_create(s)) {}
  context(const context &) = delete;
  context &operator=(const context &) = delete;
  ~context() { cairo_destroy(cr); }
};

// Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8000 gives 1.0, about 0.5 and 0.
// A negative back_color means no fill, which callers must test before coming here.
void set_color(cairo_t *cr, int32_t rgb) {
  cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// A point is 1/72 inch, so 12 points at 100 pixels per inch become about 16.7 pixels. The floor of
// one pixel keeps a zero size from giving Cairo a font matrix it can't invert.
void select_font(cairo_t *cr, const text_style &style, uint32_t resolution) {
  cairo_select_font_face(cr, utf8_of(style.font_name).c_str(), CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, std::max(1.0, style.size_points * resolution / 72.0));
}

// One line of text in the box (x, y, w, h): aligned, centred vertically.
void draw_text(cairo_t *cr, const std::u16string &text, const object_look &look, double x, double y, double w, double h,
               uint32_t resolution) {
  if (text.empty()) return;
  const std::string line = utf8_of(text);
  select_font(cr, look.font, resolution);
  cairo_font_extents_t font{};
  cairo_font_extents(cr, &font);
  cairo_text_extents_t extent{};
  cairo_text_extents(cr, line.c_str(), &extent);
  // Any align other than 1 or 2 stays at the left. In a box at x 10, 100 wide, text advancing 40
  // starts at 40 when centred and at 70 when right aligned. Text wider than the box starts left of
  // it in both cases and is clipped.
  double left = x;
  if (look.align == 1) left = x + (w - extent.x_advance) / 2;
  if (look.align == 2) left = x + w - extent.x_advance;
  // Uses the font's ascent and descent, not those of the letters present, so the baseline doesn't
  // move as the text changes. With h 40, ascent 15 and descent 5 it lies 25 below y.
  const double baseline = y + (h - (font.ascent + font.descent)) / 2 + font.ascent;
  // A clip can only be narrowed, so the save and restore are what keep this box's clip from
  // cutting off later drawing.
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  set_color(cr, look.fore_color);
  cairo_move_to(cr, left, baseline);
  cairo_show_text(cr, line.c_str());
  cairo_restore(cr);
}

void fill_and_border(cairo_t *cr, const screen_object &o) {
  if (o.look.back_color >= 0) {
    set_color(cr, o.look.back_color);
    cairo_rectangle(cr, o.x, o.y, o.width, o.height);
    cairo_fill(cr);
  }
  // Cairo centres a line on its path, so the path is set in by half the border to keep it inside
  // the object. For a width of 100 and a border of 4 it runs from 2 to 98 and covers 0 to 100.
  if (o.look.border_width > 0) {
    const double b = o.look.border_width;
    set_color(cr, o.look.border_color);
    cairo_set_line_width(cr, b);
    cairo_rectangle(cr, o.x + b / 2, o.y + b / 2, std::max(0.0, o.width - b), std::max(0.0, o.height - b));
    cairo_stroke(cr);
  }
}

void draw_check_box(cairo_t *cr, const screen_object &o, uint32_t resolution) {
  // Centres the square in the object's height: 40 high leaves 8 above it.
  const double top = o.y + (o.height - check_square) / 2.0;
  if (o.look.back_color >= 0) {
    set_color(cr, o.look.back_color);
    cairo_rectangle(cr, o.x, o.y, o.width, o.height);
    cairo_fill(cr);
  }
  set_color(cr, 0xFFFFFF);
  cairo_rectangle(cr, o.x, top, check_square, check_square);
  cairo_fill(cr);
  set_color(cr, o.look.border_color);
  cairo_set_line_width(cr, 1);
  // A line one pixel wide centred on a half pixel covers exactly one row or column; on whole
  // coordinates it would blur over two.
  cairo_rectangle(cr, o.x + 0.5, top + 0.5, check_square - 1, check_square - 1);
  cairo_stroke(cr);
  if (o.checked) {
    set_color(cr, o.look.fore_color);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, o.x + 5, top + 12);
    cairo_line_to(cr, o.x + 10, top + 18);
    cairo_line_to(cr, o.x + 19, top + 6);
    cairo_stroke(cr);
  }
  // The label starts 32 pixels from the object's left edge. In a narrower object its width becomes
  // 0, and the empty clip in draw_text hides it.
  const double text_x = o.x + check_square + check_gap;
  draw_text(cr, o.text, o.look, text_x, o.y, std::max(0.0, o.x + o.width - text_x), o.height, resolution);
}

// The save and restore confine the image case's translation and scale to that one object.
void draw_object(cairo_t *cr, const screen_object &o, uint32_t resolution) {
  cairo_save(cr);
  switch (o.kind) {
    case object_kind::button:
      fill_and_border(cr, o);
      draw_text(cr, o.text, o.look, o.x + text_inset, o.y, std::max(0.0, o.width - 2 * text_inset), o.height, resolution);
      break;
    case object_kind::check_box: draw_check_box(cr, o, resolution); break;
    case object_kind::text:
      fill_and_border(cr, o);
      draw_text(cr, o.text, o.look, o.x, o.y, o.width, o.height, resolution);
      break;
    case object_kind::input_field: {
      // Erase what an earlier redraw showed, then the characters typed.
      screen_object shown = o;
      // A field without a background gets white, because redraw_object paints over the old pixels
      // and the earlier characters would show through the new ones.
      if (shown.look.back_color < 0) shown.look.back_color = 0xFFFFFF;
      fill_and_border(cr, shown);
      // A password field draws one asterisk per typed_count and doesn't read o.typed.
      const std::u16string text = o.look.password ? std::u16string(o.typed_count, u'*') : o.typed;
      draw_text(cr, text, o.look, o.x + text_inset, o.y, std::max(0.0, o.width - 2 * text_inset), o.height, resolution);
      break;
    }
    case object_kind::signature_box: fill_and_border(cr, o); break;
    case object_kind::image:
      if (o.picture && *o.picture) {
        // Stretches the picture to the box without keeping its proportions: 50 by 50 in a box of
        // 100 by 25 gives sx 2 and sy 0.5.
        const double sx = double(o.width) / o.picture->width(), sy = double(o.height) / o.picture->height();
        cairo_translate(cr, o.x, o.y);
        cairo_scale(cr, sx, sy);
        cairo_set_source_surface(cr, o.picture->surface(), 0, 0);
        cairo_paint(cr);
      }
      break;
  }
  cairo_restore(cr);
}

// The two corners may come in either order: (50, 40) and (10, 20) give x 10, y 20, w 40, h 20.
// Converting to double before subtracting avoids integer overflow.
void draw_primitive(cairo_t *cr, const screen_primitive &p) {
  const double x = std::min(p.x1, p.x2), y = std::min(p.y1, p.y2);
  const double w = std::abs(double(p.x2) - p.x1), h = std::abs(double(p.y2) - p.y1);
  const bool filled = p.kind == primitive_kind::filled_rectangle || p.kind == primitive_kind::filled_ellipse;
  if (!filled && p.width == 0) return;  // an outline of no width draws nothing
  cairo_save(cr);
  set_color(cr, p.color);
  cairo_set_line_width(cr, p.width);
  switch (p.kind) {
    case primitive_kind::line:
      cairo_move_to(cr, p.x1, p.y1);
      cairo_line_to(cr, p.x2, p.y2);
      break;
    case primitive_kind::rectangle:
    case primitive_kind::filled_rectangle: cairo_rectangle(cr, x, y, w, h); break;
    case primitive_kind::ellipse:
    case primitive_kind::filled_ellipse:
      // Scaling by zero would put the context into an error state, after which Cairo ignores all
      // further drawing on it.
      if (w > 0 && h > 0) {
        cairo_translate(cr, x + w / 2, y + h / 2);
        cairo_scale(cr, w / 2, h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The path keeps its place once built. Dropping the scale before the stroke gives the
        // outline an even width; otherwise the pen would be stretched with the ellipse.
        cairo_identity_matrix(cr);
      }
      break;
  }
  if (filled) cairo_fill(cr);
  else cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

struct drawn_screen::pixels {
  render::image image;
};
// The special members are defaulted here, where pixels is complete, because unique_ptr needs the
// full type to destroy it.
drawn_screen::drawn_screen() = default;
drawn_screen::drawn_screen(drawn_screen &&) noexcept = default;
drawn_screen &drawn_screen::operator=(drawn_screen &&) noexcept = default;
drawn_screen::~drawn_screen() = default;
drawn_screen::operator bool() const { return pixels_ && pixels_->image; }

// The friend through which this file's functions reach pixels_. image() dereferences the pointer
// unchecked, so callers test the drawn_screen first.
struct screen_access {
  static render::image &image(drawn_screen &s) { return s.pixels_->image; }
  static const render::image &image(const drawn_screen &s) { return s.pixels_->image; }
  static void set(drawn_screen &s, render::image img) {
    s.pixels_ = std::make_unique<drawn_screen::pixels>();
    s.pixels_->image = std::move(img);
  }
};

text_extent measure_text(std::u16string_view text, const text_style &style, uint32_t resolution) {
  render::image scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  context c(scratch.surface());
  select_font(c.cr, style, resolution);
  cairo_font_extents_t font{};
  cairo_font_extents(c.cr, &font);
  cairo_text_extents_t extent{};
  cairo_text_extents(c.cr, utf8_of(text).c_str(), &extent);
  return {static_cast<int32_t>(std::ceil(extent.x_advance)), static_cast<int32_t>(std::ceil(font.ascent + font.descent))};
}

// Draws on a new surface and hands it to out only at the end, so a failure leaves the earlier
// screen in place.
std::string draw_screen(const pad_screen &screen, const pad_geometry &pad, drawn_screen &out) {
  render::image surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pad.width),
                                                   static_cast<int>(pad.height)));
  if (cairo_surface_status(surface.surface()) != CAIRO_STATUS_SUCCESS) return "the screen could not be made";
  {
    context c(surface.surface());
    cairo_set_source_rgb(c.cr, 1, 1, 1);
    cairo_paint(c.cr);
    for (const screen_object &o : screen.objects()) draw_object(c.cr, o, pad.resolution);
    for (const screen_primitive &p : screen.primitives()) draw_primitive(c.cr, p);
  }
  cairo_surface_flush(surface.surface());
  screen_access::set(out, std::move(surface));
  return {};
}

// Paints onto the existing pixels, so the object lands on top of primitives and ink that were
// drawn over it before.
void redraw_object(drawn_screen &screen, const screen_object &object, uint32_t resolution) {
  if (!screen) return;
  const render::image &target = screen_access::image(screen);
  context c(target.surface());
  draw_object(c.cr, object, resolution);
  cairo_surface_flush(target.surface());
}

void draw_ink(drawn_screen &screen, const quillmere::ink::stroke &stroke, uint32_t channels, int32_t origin_x,
              int32_t origin_y, int32_t color) {
  if (!screen) return;
  const render::image &target = screen_access::image(screen);
  // The stroke alone, at true size (one pad pixel a pixel), on a clear
  // layer the size of the screen, laid over it where the stroke's origin is.
  quillmere::ink::ink one;
  one.strokes.push_back(stroke);
  one.channels = channels;
  one.pad_width = target.width();
  one.pad_height = target.height();
  one.pad_resolution = 96;
  render::render_options o;
  o.width = target.width();
  o.height = target.height();
  // Only the low 24 bits of the colour are passed on.
  o.ink_color = static_cast<uint32_t>(color) & 0xFFFFFF;
  o.ink_width = ink_width;
  o.transparent_background = true;
  o.place = render::placement::clip;
  o.extent = render::extent::pad;
  render::render_result layer = render::render_strokes(one, o);
  if (!layer) return;
  // With the origin at (100, 50) the layer is laid at (99, 49), so a stroke point (5, 7), inset to
  // (6, 8) in the layer, lands at (105, 57).
  context c(target.surface());
  // The renderer keeps half an ink width of inset at the top left.
  cairo_set_source_surface(c.cr, layer.value.surface(), origin_x - ink_width / 2, origin_y - ink_width / 2);
  cairo_paint(c.cr);
  cairo_surface_flush(target.surface());
}

std::shared_ptr<const render::image> screen_copy(const drawn_screen &shown) {
  if (!shown) return nullptr;
  const render::image &screen = screen_access::image(shown);
  render::image copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(screen.width()),
                                                static_cast<int>(screen.height())));
  if (cairo_surface_status(copy.surface()) != CAIRO_STATUS_SUCCESS) return nullptr;
  {
    context c(copy.surface());
    // SOURCE replaces the destination's pixels, alpha included, instead of blending with them.
    cairo_set_operator(c.cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(c.cr, screen.surface(), 0, 0);
    cairo_paint(c.cr);
  }
  cairo_surface_flush(copy.surface());
  return std::make_shared<const render::image>(std::move(copy));
}

std::vector<uint8_t> screen_png(const drawn_screen &shown, double zoom, std::string &error) {
  if (!shown) {
    error = "nothing is displayed";
    return {};
  }
  const render::image &screen = screen_access::image(shown);
  const render::image *source = &screen;
  // Declared outside the block because source may point to it until the encoding is done.
  render::image zoomed;
  if (zoom != 1.0) {
    // Rounds to the nearest pixel within 1 and the renderer's largest side: 333 at a zoom of 0.5
    // gives 167.
    const auto side = [&](uint32_t n) {
      return static_cast<int>(std::clamp(std::lround(n * zoom), 1L, long(render::max_image_side)));
    };
    const int w = side(screen.width()), h = side(screen.height());
    // Multiplied in 64 bits, as the product of two int sides may not fit in 32.
    if (uint64_t(w) * uint64_t(h) > render::max_image_pixels) {
      error = "the zoomed screen is larger than the renderer makes";
      return {};
    }
    zoomed = render::image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(zoomed.surface()) != CAIRO_STATUS_SUCCESS) {
      error = "the zoomed screen could not be made";
      return {};
    }
    context c(zoomed.surface());
    // Scales by the rounded sides rather than by zoom, so the screen fills the new surface to its
    // last pixel even where a side was clamped.
    cairo_scale(c.cr, double(zoomed.width()) / screen.width(), double(zoomed.height()) / screen.height());
    cairo_set_source_surface(c.cr, screen.surface(), 0, 0);
    cairo_paint(c.cr);
    cairo_surface_flush(zoomed.surface());
    source = &zoomed;
  }
  render::encode_result png = render::encode(*source, {render::image_format::png, 24});
  if (!png) {
    error = png.error;
    return {};
  }
  return std::move(*png.value);
}

}  // namespace quillmere::components::wizard
