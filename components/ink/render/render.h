// The renderer: the strokes of one signature drawn with Cairo into an ARGB
// image of a given size, with the ink's colour and width, a background (or
// none), padding, antialiasing, smooth curves through the samples and a width
// that follows the pen's pressure, over a seal picture when there is one.
// docs/rendering.md gives every option.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ink.h"

namespace quillmere::render {

// The largest image side and area the renderer makes, in pixels.
constexpr uint32_t max_image_side = 16'384;
constexpr uint64_t max_image_pixels = 64ull << 20;

// How the ink's extent is placed in the area inside the padding.
enum class placement {
  scale_to_fit,  // scaled, keeping its proportions, and centred
  clip,          // at true size (96 pixels per inch of the pad), from the top left; the rest is cut
};

// Which rectangle of pad units is the ink's extent.
enum class extent {
  pad,      // the pad's writing area (the strokes' extent when the pad's is unknown)
  strokes,  // the bounding box of the points
};

class image;

// A seal picture drawn under the ink: an image placed in the area inside
// the padding. Its numbers are kept as a seal's settings give them and
// clamped when drawn.
struct seal_picture {
  std::shared_ptr<const image> picture;  // the decoded seal image; none draws nothing
  int32_t h_align = 0;                   // 1 left, 2 right, any other value centred
  int32_t v_align = 0;                   // 1 top, 2 bottom, any other value centred
  int32_t h_scale = 100;                 // percent of the size that fits the area (kept proportions), 1..1000
  int32_t v_scale = 100;
  int32_t transparency = 0;              // percent, 0 (opaque) to 100 (not seen)
};

struct render_options {
  uint32_t width = 0;  // pixels, 1..max_image_side
  uint32_t height = 0;
  uint32_t ink_color = 0x000000;  // 0xRRGGBB
  uint32_t background_color = 0xFFFFFF;
  double ink_width = 2.0;  // pixels, at full pressure
  uint32_t padding_x = 0;  // pixels left empty on the left and right
  uint32_t padding_y = 0;  // and at the top and bottom
  bool transparent_background = false;
  bool antialias = true;
  placement place = placement::scale_to_fit;
  render::extent extent = extent::pad;
  bool pressure_width = true;  // follow the pressure channel when the ink has it
  bool smooth = true;          // curves through the samples instead of straight segments
  std::string watermark;       // UTF-8 text drawn faintly across the image under the ink (empty: none)
  std::optional<seal_picture> seal;  // drawn over the background, under the watermark and the ink
};

// One owner of a Cairo image surface (ARGB32, premultiplied alpha).
class image {
 public:
  image() = default;
  explicit image(cairo_surface_t *adopted) : surface_(adopted) {}
  image(image &&other) noexcept : surface_(other.surface_) { other.surface_ = nullptr; }
  image &operator=(image &&other) noexcept;
  image(const image &) = delete;
  image &operator=(const image &) = delete;
  ~image();

  explicit operator bool() const { return surface_ != nullptr; }
  cairo_surface_t *surface() const { return surface_; }
  uint32_t width() const;
  uint32_t height() const;

  // One pixel as 0xAARRGGBB without premultiplication.
  uint32_t pixel(uint32_t x, uint32_t y) const;
  // All of them so, top row first.
  std::vector<uint32_t> straight_pixels() const;

 private:
  cairo_surface_t *surface_ = nullptr;
};

struct render_result {
  image value;        // set on success
  std::string error;  // why not, otherwise
  explicit operator bool() const { return bool(value); }
};

// Draws the strokes. Refuses sizes beyond the bounds above and a negative or
// non-finite ink width; never throws.
render_result render_strokes(const quillmere::ink::ink &strokes, const render_options &options);

}  // namespace quillmere::render
