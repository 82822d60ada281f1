// The floor of the render benchmarks: the strokes of a signature drawn
// straight with Cairo and written as a PNG by Cairo's own writer, the least
// a program can do to turn the same ink into the same file. It draws what the
// renderer room draws (docs/rendering.md: fitted to the pad's extent inside
// the padding, Catmull-Rom curves, round caps and joins, the width following
// the pressure in runs of one quarter-pixel width) and nothing it checks.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/ink.h"

namespace quillmere::bench {

struct drawing {
  uint32_t width = 600;
  uint32_t height = 300;
  double ink_width = 3.0;
  uint32_t ink_color = 0x1A237E;
  uint32_t background_color = 0xFFFFFF;
  uint32_t padding_x = 8;
  uint32_t padding_y = 8;
};

// One owner of a Cairo surface.
class cairo_surface {
 public:
  explicit cairo_surface(cairo_surface_t *adopted) : surface_(adopted) {}
  cairo_surface(cairo_surface &&other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}
  cairo_surface(const cairo_surface &) = delete;
  cairo_surface &operator=(const cairo_surface &) = delete;
  ~cairo_surface() {
    if (surface_) cairo_surface_destroy(surface_);
  }
  cairo_surface_t *get() const { return surface_; }

 private:
  cairo_surface_t *surface_;
};

// The picture, on an opaque (RGB24) surface: what Cairo writes as an 8-bit
// RGB PNG, the file the room's 24-bit PNG is.
cairo_surface draw_with_cairo(const quillmere::ink::ink &ink, const drawing &d);

// Cairo's PNG of a surface, through cairo_surface_write_to_png_stream.
std::vector<uint8_t> png_with_cairo(const cairo_surface &surface);

}  // namespace quillmere::bench
