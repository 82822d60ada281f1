// A seal picture drawn by render_strokes: fitted into the area inside the
// padding, scaled by its percentages, placed by its alignment, faded by its
// transparency, each number clamped when drawn, and always under the ink.
#include <gtest/gtest.h>

#include <functional>

#include "render.h"

namespace quillmere::render {
namespace {

// Colours are 0xAARRGGBB, the order the probe loop's shifts rely on; white is what a pixel shows
// where neither seal nor ink was drawn.
constexpr uint32_t red = 0xFFFF0000, white = 0xFFFFFFFF, black = 0xFF000000;

// A solid red picture of 20 x 10 pixels: it fits a 200 x 100 image tenfold.
std::shared_ptr<const image> red_picture() {
  auto img = std::make_shared<image>(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10));
  cairo_t *cr = cairo_create(img->surface());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  // Ends only the drawing context and its own reference to the surface, which `img` goes on using.
  cairo_destroy(cr);
  return img;
}

struct probe {
  uint32_t x, y;
  uint32_t argb;
};

// `set` changes a full-scale, unpadded default, so a case states only what differs. `name` becomes
// part of the test's name: it must be unique and hold only letters, digits and underscores.
struct seal_case {
  const char *name;
  std::function<void(seal_picture &, render_options &)> set;
  std::vector<probe> probes;
};
void PrintTo(const seal_case &c, std::ostream *os) { *os << c.name; }

// At 50 percent the picture is 100 x 50: centred it spans x 50..150 and y 25..75, so probes at x
// 25 and 175 stay white. The alignments are captured by copy because the lambda runs long after
// this call has returned.
auto half_size(int32_t h_align, int32_t v_align) {
  return [=](seal_picture &s, render_options &) {
    s.h_scale = s.v_scale = 50;
    s.h_align = h_align, s.v_align = v_align;
  };
}

quillmere::ink::ink stroke_across_the_middle() {
  quillmere::ink::ink v;
  v.pad_width = 200, v.pad_height = 100;
  v.strokes.push_back({{{0, 50}, {200, 50}}});
  return v;
}

// Probes sit clear of the edges worked out from the numbers. A `v_scale` of 20 leaves a strip at y
// 40..60, so 35 and 65 are white. Padding of 10 leaves 180 x 80, where the picture fits eightfold
// as 160 x 80, spanning x 20..180.
const seal_case seal_cases[] = {
    {"fills_the_image_at_full_scale", [](seal_picture &, render_options &) {},
     {{2, 2, red}, {197, 97, red}, {100, 50, red}}},
    {"centred_by_default", half_size(0, 0), {{100, 50, red}, {25, 50, white}, {175, 50, white}, {100, 10, white}}},
    {"left_and_top", half_size(1, 1), {{50, 25, red}, {150, 25, white}, {50, 75, white}}},
    {"right_and_bottom", half_size(2, 2), {{150, 75, red}, {50, 25, white}, {150, 25, white}}},
    {"other_alignments_centre", half_size(7, -3), {{100, 50, red}, {25, 50, white}, {100, 10, white}}},
    {"scales_apart",
     [](seal_picture &s, render_options &) { s.h_scale = 100, s.v_scale = 20; },
     {{5, 50, red}, {195, 50, red}, {100, 35, white}, {100, 65, white}}},
    {"scale_clamped_to_a_thousand_percent",
     [](seal_picture &s, render_options &) { s.h_scale = s.v_scale = 30'000; },
     {{0, 0, red}, {199, 99, red}}},
    {"scale_clamped_to_one_percent",
     [](seal_picture &s, render_options &) { s.h_scale = s.v_scale = -40; },
     {{90, 50, white}, {100, 45, white}, {0, 0, white}}},
    {"half_transparent", [](seal_picture &s, render_options &) { s.transparency = 50; }, {{100, 50, 0xFFFF8080}}},
    {"fully_transparent", [](seal_picture &s, render_options &) { s.transparency = 100; }, {{100, 50, white}}},
    {"transparency_clamped_to_a_hundred", [](seal_picture &s, render_options &) { s.transparency = 500; },
     {{100, 50, white}}},
    {"transparency_clamped_to_none", [](seal_picture &s, render_options &) { s.transparency = -20; },
     {{100, 50, red}}},
    {"fitted_inside_the_padding",
     [](seal_picture &, render_options &o) { o.padding_x = o.padding_y = 10; },
     {{100, 50, red}, {15, 50, white}, {185, 50, white}, {100, 5, white}, {25, 15, red}}},
    {"without_a_picture_nothing", [](seal_picture &s, render_options &) { s.picture.reset(); },
     {{100, 50, white}}},
};

class seal_drawing : public ::testing::TestWithParam<seal_case> {};

TEST_P(seal_drawing, places_the_picture_as_its_numbers_say) {
  render_options o;
  o.width = 200, o.height = 100;
  seal_picture seal;
  seal.picture = red_picture();
  // Must run before `seal` is copied into the options, or the case's changes to it would be lost.
  GetParam().set(seal, o);
  o.seal = seal;
  render_result r = render_strokes({}, o);
  ASSERT_TRUE(r) << r.error;
  for (const probe &p : GetParam().probes) {
    const uint32_t got = r.value.pixel(p.x, p.y);
    // Compared channel by channel, so that rounding may move each by 1: 0x7F or 0x81 passes for
    // 0x80.
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(int(got >> shift & 0xFF), int(p.argb >> shift & 0xFF), 1)
          << "at " << p.x << "," << p.y << ": " << std::hex << got;
  }
}

INSTANTIATE_TEST_SUITE_P(render, seal_drawing, ::testing::ValuesIn(seal_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs as `seal_drawing`, while the cases above run as `render/seal_drawing`; a test filter must
// cover both.
TEST(seal_drawing, lies_under_the_ink) {
  render_options o;
  o.width = 200, o.height = 100, o.ink_width = 6;
  o.seal = seal_picture{red_picture()};
  render_result r = render_strokes(stroke_across_the_middle(), o);
  ASSERT_TRUE(r) << r.error;
  // Were the seal drawn last, this pixel would be red; the next probe, away from the line, shows
  // that the seal was drawn at all.
  EXPECT_EQ(r.value.pixel(100, 50), black);
  EXPECT_EQ(r.value.pixel(100, 20), red);
}

}  // namespace
}  // namespace quillmere::render
