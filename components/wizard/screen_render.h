// Drawing a wizard screen with Cairo: the white background, the objects in
// the order they were added, then the primitives; the pen's ink over it
// (drawn by the shared renderer), text measured as it will be drawn, and
// the screen as PNG bytes, at its own size or zoomed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/ink.h"
#include "pad_screen.h"

namespace quillmere::render {
class image;
}

namespace quillmere::components::wizard {

struct pad_geometry {
  uint32_t width = 800;  // pixels
  uint32_t height = 480;
  uint32_t resolution = 100;  // pixels per inch
};

struct text_extent {
  int32_t width = 0;
  int32_t height = 0;
};
// The size of one line of text in the style, on a pad of that resolution.
text_extent measure_text(std::u16string_view text, const text_style &style, uint32_t resolution);

// The screen as the pad shows it after Display, with what was drawn over
// it since; its pixels (a Cairo surface) stay inside the drawing's source.
class drawn_screen {
 public:
  drawn_screen();
  drawn_screen(drawn_screen &&) noexcept;
  drawn_screen &operator=(drawn_screen &&) noexcept;
  ~drawn_screen();
  explicit operator bool() const;

 private:
  friend struct screen_access;
  struct pixels;
  std::unique_ptr<pixels> pixels_;
};

// Draws the screen into out (replacing what it held); the error text, or
// empty on success.
std::string draw_screen(const pad_screen &screen, const pad_geometry &pad, drawn_screen &out);
// Draws one object again over a drawn screen (a check box toggled, a field typed into).
void redraw_object(drawn_screen &target, const screen_object &object, uint32_t resolution);
// Draws a pen stroke (pad pixels relative to origin_x, origin_y) over the screen.
void draw_ink(drawn_screen &target, const quillmere::ink::stroke &stroke, uint32_t channels, int32_t origin_x,
              int32_t origin_y, int32_t color);

// A copy of the screen's pixels that stays as it is (for another thread to
// draw from); null when nothing is displayed or the copy cannot be made.
std::shared_ptr<const render::image> screen_copy(const drawn_screen &screen);

// PNG bytes of the screen, scaled by zoom (1 for its own size); empty with
// the error text set when encoding fails.
std::vector<uint8_t> screen_png(const drawn_screen &screen, double zoom, std::string &error);

}  // namespace quillmere::components::wizard
