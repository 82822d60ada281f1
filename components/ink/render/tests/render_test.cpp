// The renderer's pixels: ink where the strokes are, background elsewhere, the
// padding left empty, transparency, antialiasing, pressure, placement.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "render.h"

namespace quillmere::render {
namespace {

// The watermark's fonts come through fontconfig, whose caches (and Cairo's
// of font faces) live to the end of the process: they are let go here, so
// that the leak checker sees only what the renderer itself keeps.
class font_caches_released : public ::testing::Environment {
  // Runs once after the last test. Cairo goes first because its cached font faces hold fontconfig
  // objects, which must be released before FcFini ends the library.
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
// The initialiser registers the environment before RUN_ALL_TESTS is called, as GoogleTest
// requires. GoogleTest owns the object from then on, so it must not be deleted here.
const auto *const release_font_caches = ::testing::AddGlobalTestEnvironment(new font_caches_released);

using quillmere::ink::ink;

// Puts 21 evenly spaced points on the line, both ends included: from 0 to 1000 they are 50 apart.
// The points carry no pressure of their own, and a test that needs one sets it afterwards.
ink line(double x0, double y0, double x1, double y1, uint32_t pad_w = 1000, uint32_t pad_h = 500) {
  ink v;
  v.pad_width = pad_w, v.pad_height = pad_h;
  auto &pts = v.strokes.emplace_back().points;
  for (int i = 0; i <= 20; ++i) pts.push_back({x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20});
  return v;
}

// One padding value serves both directions; whatever is not set here keeps the renderer's
// defaults, so the ink is black on white and follows the pad's extent.
render_options options(uint32_t w, uint32_t h, uint32_t pad = 10, double ink_width = 6) {
  render_options o;
  o.width = w, o.height = h, o.padding_x = o.padding_y = pad, o.ink_width = ink_width;
  return o;
}

struct probe {
  // Fractions let a case name a place without tying it to a size; they must stay below 1 to fall
  // inside the image.
  double fx, fy;  // the pixel at this fraction of the width and height
  bool ink;
};

struct pixel_case {
  const char *name;
  ink strokes;
  render_options opts;
  std::vector<probe> probes;
};
void PrintTo(const pixel_case &c, std::ostream *os) { *os << c.name; }

ink single_point() {
  ink v = line(0, 0, 0, 0);
  // Swaps the 21 coinciding points for a single one in the middle of the 1000x500 pad, so there is
  // no segment to draw and a dot has to be made.
  v.strokes[0].points = {{500, 250}};
  return v;
}

ink at_true_size() {
  ink v = line(0, 0, 1000, 0);
  // True size is 96 pixels per inch, so at 96 units per inch the 1000-unit stroke is 1000 pixels
  // long and runs past a 200-pixel image.
  v.pad_resolution = 96;  // one pad unit a pixel
  return v;
}

// Works on its own copy, so a table entry can alter one option in place. The change is a plain
// function pointer, so the lambda given must not capture anything.
render_options with(render_options o, void (*change)(render_options &)) {
  change(o);
  return o;
}

// Where the probes fall follows from the fit. In 1000x100 with a padding of 10 the area is 80
// high, so the 2:1 pad is at most 160 wide, between 420 and 580, and the probes at 300 and 700
// must be empty. In 100x400 it is at most 40 high around row 200, so row 176 is empty. For the
// clipped case the area ends at column 190: 188 has ink and 195 has none.
const pixel_case pixel_cases[] = {
    {"stroke_across_the_pad_200x100", line(0, 250, 1000, 250), options(200, 100),
     {{0.5, 0.5, true}, {0.2, 0.5, true}, {0.5, 0.25, false}, {0.08, 0.5, false}}},
    {"small_image_40x20", line(0, 250, 1000, 250), options(40, 20, 2, 3),
     {{0.5, 0.5, true}, {0.5, 0.2, false}}},
    {"tall_image_keeps_proportions_100x400", line(0, 250, 1000, 250), options(100, 400),
     {{0.5, 0.5, true}, {0.5, 0.44, false}}},
    {"wide_image_centres_the_pad_1000x100", line(0, 250, 1000, 250), options(1000, 100),
     {{0.5, 0.5, true}, {0.3, 0.5, false}, {0.7, 0.5, false}}},
    {"diagonal_smooth_stroke", line(0, 0, 1000, 500), options(300, 150),
     {{0.5, 0.5, true}, {0.8, 0.2, false}, {0.2, 0.8, false}}},
    {"colours_of_ink_and_background", line(0, 250, 1000, 250),
     with(options(200, 100), [](render_options &o) { o.ink_color = 0xFF0000, o.background_color = 0x00FF00; }),
     {{0.5, 0.5, true}, {0.5, 0.25, false}}},
    {"transparent_background", line(0, 250, 1000, 250),
     with(options(200, 100), [](render_options &o) { o.transparent_background = true; }),
     {{0.5, 0.5, true}, {0.5, 0.25, false}}},
    {"single_point_is_a_dot", single_point(), options(200, 100), {{0.5, 0.5, true}, {0.6, 0.5, false}}},
    {"strokes_extent_fills_the_area", line(0, 0, 100, 0),
     with(options(200, 100), [](render_options &o) { o.extent = extent::strokes; }),
     {{0.15, 0.5, true}, {0.85, 0.5, true}, {0.5, 0.2, false}}},
    {"pad_extent_keeps_the_place_on_the_pad", line(0, 0, 100, 0), options(200, 100),
     {{0.16, 0.13, true}, {0.5, 0.13, false}, {0.5, 0.5, false}}},
    {"clip_draws_at_true_size_and_cuts", at_true_size(),
     with(options(200, 100), [](render_options &o) { o.place = placement::clip; }),
     {{0.5, 0.13, true}, {0.94, 0.13, true}, {0.975, 0.13, false}, {0.5, 0.5, false}}},
};

class pixels : public ::testing::TestWithParam<pixel_case> {};

TEST_P(pixels, ink_at_the_strokes_background_elsewhere_padding_empty) {
  const pixel_case &c = GetParam();
  render_result r = render_strokes(c.strokes, c.opts);
  ASSERT_TRUE(r) << r.error;
  const image &img = r.value;
  ASSERT_EQ(img.width(), c.opts.width);
  ASSERT_EQ(img.height(), c.opts.height);
  // Probes are compared exactly, so each must sit clear of a stroke's antialiased edge.
  const uint32_t ink_px = 0xFF000000 | c.opts.ink_color;
  // A transparent background reads as plain 0, its colour option having no effect on the pixel.
  const uint32_t bg_px = c.opts.transparent_background ? 0 : 0xFF000000 | c.opts.background_color;
  for (const probe &p : c.probes) {
    uint32_t x = uint32_t(p.fx * img.width()), y = uint32_t(p.fy * img.height());
    EXPECT_EQ(img.pixel(x, y), p.ink ? ink_px : bg_px) << "at " << x << "," << y;
  }
  for (uint32_t y = 0; y < img.height(); ++y)
    for (uint32_t x = 0; x < img.width(); ++x) {
      // With a padding of 10 in a width of 200, columns 0 to 9 and 190 to 199 belong to it. The
      // whole border is checked and not just the probes, so a round cap or a wide stroke reaching
      // into it is caught.
      bool in_padding = x < c.opts.padding_x || x >= img.width() - c.opts.padding_x || y < c.opts.padding_y ||
                        y >= img.height() - c.opts.padding_y;
      if (in_padding) {
        ASSERT_EQ(img.pixel(x, y), bg_px) << "padding at " << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(render, pixels, ::testing::ValuesIn(pixel_cases),
                         [](const auto &info) { return std::string(info.param.name); });

std::set<uint32_t> colours(const image &img) {
  std::set<uint32_t> seen;
  for (uint32_t y = 0; y < img.height(); ++y)
    for (uint32_t x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y));
  return seen;
}

// Counts whatever is not opaque white, the partly covered edge pixels included, so it measures ink
// on the default background and no other.
size_t ink_pixels(const image &img) {
  size_t n = 0;
  for (uint32_t y = 0; y < img.height(); ++y)
    for (uint32_t x = 0; x < img.width(); ++x) n += img.pixel(x, y) != 0xFFFFFFFF;
  return n;
}

TEST(render, antialiasing_off_leaves_only_the_two_colours) {
  render_options o = options(300, 150);
  // The stroke is a diagonal, since the edges of a level one could fall on pixel boundaries and
  // show no blended colours even with antialiasing on.
  o.antialias = false;
  auto off = render_strokes(line(0, 0, 1000, 500), o);
  o.antialias = true;
  auto on = render_strokes(line(0, 0, 1000, 500), o);
  ASSERT_TRUE(off && on);
  EXPECT_EQ(colours(off.value), (std::set<uint32_t>{0xFF000000, 0xFFFFFFFF}));
  EXPECT_GT(colours(on.value).size(), 2u);
}

TEST(render, pressure_scales_the_width_when_the_channel_is_present) {
  // The channel mask is set apart from the pressure values, so a test can give points a pressure
  // that the ink does not declare.
  auto with_pressure = [](float p, uint32_t channels) {
    ink v = line(0, 250, 1000, 250);
    v.channels = channels;
    for (auto &pt : v.strokes[0].points) pt.pressure = p;
    return v;
  };
  // A 12-pixel stroke makes the difference in area large against the antialiased edges.
  render_options o = options(300, 150, 10, 12);
  size_t full = ink_pixels(render_strokes(with_pressure(1, quillmere::ink::channel_pressure), o).value);
  size_t light = ink_pixels(render_strokes(with_pressure(0.25f, quillmere::ink::channel_pressure), o).value);
  size_t no_channel = ink_pixels(render_strokes(with_pressure(0.25f, 0), o).value);
  o.pressure_width = false;
  size_t ignored = ink_pixels(render_strokes(with_pressure(0.25f, quillmere::ink::channel_pressure), o).value);
  // The lightest touch, and a pressure that is not a number, still show.
  size_t none = ink_pixels(render_strokes(with_pressure(0, quillmere::ink::channel_pressure), o).value);
  size_t nan = ink_pixels(render_strokes(with_pressure(std::nanf(""), quillmere::ink::channel_pressure), o).value);
  EXPECT_GT(none, 0u);
  // A pressure that is not a number must be drawn as the lightest touch and must not spread into
  // the width or the coordinates.
  EXPECT_EQ(nan, none);
  // A quarter of the pressure has to give less than half of the ink; the loose bound leaves room
  // for a minimum width and for the edges.
  EXPECT_LT(light * 2, full);
  // Without the channel, or with the option off, the stored 0.25 is ignored and the stroke has its
  // full width.
  EXPECT_EQ(no_channel, full);
  EXPECT_EQ(ignored, full);
}

TEST(render, watermark_is_faint_text_inside_the_padding) {
  render_options o = options(300, 100, 20);
  o.watermark = "Quillmere";
  // Ink without strokes leaves the watermark as the one thing that can mark the image.
  auto r = render_strokes(ink{}, o);
  ASSERT_TRUE(r) << r.error;
  size_t marked = 0;
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 300; ++x) {
      uint32_t p = r.value.pixel(x, y);
      bool in_padding = x < 20 || x >= 280 || y < 20 || y >= 80;
      if (in_padding) {
        ASSERT_EQ(p, 0xFFFFFFFFu) << x << "," << y;
      }
      // In integers 255 * 5 / 6 is 212, so the blue channel may not fall below 211: the text
      // darkens white by about a sixth at most.
      EXPECT_GE(p & 0xFF, 255u * 5 / 6 - 1) << "faint at " << x << "," << y;
      marked += p != 0xFFFFFFFF;
    }
  // Without a lower bound, a watermark that was not drawn at all would pass the checks in the
  // loop.
  EXPECT_GT(marked, 500u);
}

TEST(render, padding_wider_than_the_image_leaves_it_empty) {
  // Twice 60 is more than 100, so no area is left inside the padding. The call still succeeds and
  // gives the background, with neither the stroke nor the watermark on it.
  render_options o = options(100, 100, 60);
  o.watermark = "x";
  auto r = render_strokes(line(0, 0, 1000, 500), o);
  ASSERT_TRUE(r);
  EXPECT_EQ(colours(r.value), std::set<uint32_t>{0xFFFFFFFF});
}

TEST(render, no_strokes_give_the_background_alone) {
  ink empty;
  // Two strokes without points, so the renderer meets empty strokes and not just an empty list.
  empty.strokes.resize(2);
  auto r = render_strokes(empty, options(50, 50));
  ASSERT_TRUE(r);
  EXPECT_EQ(colours(r.value), std::set<uint32_t>{0xFFFFFFFF});
}

struct refusal_case {
  const char *name;
  render_options opts;
};
void PrintTo(const refusal_case &c, std::ostream *os) { *os << c.name; }

// The square of the largest side is 268,435,456 pixels, four times the area allowed, though each
// side alone is in range. A NaN width compares false with everything, so a test for less than zero
// would let it through. The byte 0xFF does not occur in UTF-8.
const refusal_case refusals[] = {
    {"zero_width", options(0, 10)},
    {"zero_height", options(10, 0)},
    {"side_over_the_bound", options(max_image_side + 1, 10)},
    {"area_over_the_bound", options(max_image_side, max_image_side)},
    {"negative_ink_width", options(10, 10, 0, -1)},
    {"nan_ink_width", options(10, 10, 0, std::nan(""))},
    {"watermark_not_utf8", with(options(100, 50, 0), [](render_options &o) { o.watermark = "\xFF\xFE"; })},
};

class refused : public ::testing::TestWithParam<refusal_case> {};

TEST_P(refused, with_a_reason_and_no_image) {
  // The ink is an ordinary line that draws without trouble, so a refusal can come from the options
  // alone.
  auto r = render_strokes(line(0, 0, 10, 10), GetParam().opts);
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error.empty());
}

INSTANTIATE_TEST_SUITE_P(render, refused, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::render
