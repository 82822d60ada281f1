// Each format at each depth, decoded back by another reader: the size, the
// depth and channels the file declares, ink dark, background light, and the
// alpha kept where the format has it.
#include <gtest/gtest.h>

#include "codec_decoders.h"
#include "encode.h"

namespace quillmere::render {
namespace {

image sample_image() {
  quillmere::ink::ink v;
  // The stroke runs along y = 250, the middle of a pad 500 high, so it crosses the centre of the
  // image whatever scale the fit gives.
  v.pad_width = 1000, v.pad_height = 500;
  auto &pts = v.strokes.emplace_back().points;
  for (int i = 0; i <= 10; ++i) pts.push_back({100.0 * i, 250});
  render_options o;
  // At 201 pixels a 24-bit row is 603 bytes, padded to 604 in a BMP, and a 1-bit row needs 26
  // bytes, padded to 28.
  o.width = 201, o.height = 99;  // odd sizes: row padding in every format
  o.ink_width = 8, o.padding_x = o.padding_y = 5;
  // Leaves alpha 0 around the stroke, which a format with alpha must keep and the others must fill
  // with the matte.
  o.transparent_background = true;
  // An image can be moved but not copied, so it is moved out of the temporary result.
  return std::move(render_strokes(v, o).value);
}

struct format_case {
  const char *name;
  image_format format;
  unsigned bpp;
  // Depth is per sample for PNG and JPEG but per pixel for BMP, so colour at 24 bits is 8 in the
  // one and 24 in the other.
  unsigned depth, channels;  // as the decoder finds them
};
void PrintTo(const format_case &c, std::ostream *os) { *os << c.name; }

// JPEG has neither 1-bit samples nor alpha: a request for 1 bit gives 8-bit grey, and one for 32
// bits gives plain colour.
const format_case format_cases[] = {
    {"png_1_bit_grey", image_format::png, 1, 1, 1},
    {"png_24_bit_rgb", image_format::png, 24, 8, 3},
    {"png_32_bit_rgba", image_format::png, 32, 8, 4},
    {"jpeg_1_bit_as_grey", image_format::jpeg, 1, 8, 1},
    {"jpeg_24_bit", image_format::jpeg, 24, 8, 3},
    {"jpeg_32_bit_without_alpha", image_format::jpeg, 32, 8, 3},
    {"bmp_1_bit_palette", image_format::bmp, 1, 1, 1},
    {"bmp_24_bit", image_format::bmp, 24, 24, 3},
    {"bmp_32_bit_with_alpha", image_format::bmp, 32, 32, 4},
};

// The weights add up to 1000, so white gives 255, black 0 and pure red 76. Alpha is left out and
// has to be checked apart.
unsigned luma(uint32_t p) { return ((p >> 16 & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p & 0xFF) * 114) / 1000; }

class formats : public ::testing::TestWithParam<format_case> {};

TEST_P(formats, decode_back_with_size_depth_and_pixels) {
  const format_case &c = GetParam();
  image img = sample_image();
  encode_result r = encode(img, {c.format, c.bpp});
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(detect_format(*r.value), c.format);
  testing::decoded d = testing::decode(*r.value);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 201u);
  EXPECT_EQ(d.height, 99u);
  EXPECT_EQ(d.depth, c.depth);
  EXPECT_EQ(d.channels, c.channels);
  // These are the pixels (100, 49), on the stroke, and (100, 14), well above it. The loose luma
  // bounds below leave room for JPEG's losses.
  uint32_t ink = d.at(0.5, 0.5), background = d.at(0.5, 0.15);
  EXPECT_LT(luma(ink), 64u);
  EXPECT_EQ(ink >> 24, 0xFFu);
  // A fully transparent pixel has no meaningful colour, so its alpha alone is compared.
  if (c.channels == 4) {
    EXPECT_EQ(background >> 24, 0u);  // transparent kept
  } else {
    EXPECT_EQ(background >> 24, 0xFFu);
    EXPECT_GT(luma(background), 240u);  // over the white matte
  }
}

INSTANTIATE_TEST_SUITE_P(encode, formats, ::testing::ValuesIn(format_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(encode, refuses_what_it_cannot_write) {
  image img = sample_image();
  EXPECT_FALSE(encode(image{}, {}));
  EXPECT_FALSE(encode(img, {image_format::png, 8}));
  // 0 and 101 lie just outside the two ends of the accepted range; the same call with 24 bits and
  // no such value succeeds in the tests above.
  EXPECT_FALSE(encode(img, {image_format::jpeg, 24, 0xFFFFFF, 0}));
  EXPECT_FALSE(encode(img, {image_format::jpeg, 24, 0xFFFFFF, 101}));
}

TEST(encode, matte_shows_under_transparent_pixels) {
  encode_result r = encode(sample_image(), {image_format::bmp, 24, 0x2040FF});
  ASSERT_TRUE(r);
  // A 24-bit BMP is lossless, so the matte must come back exactly; the 0xFF on top is the alpha
  // the reader gives to files without one.
  EXPECT_EQ(testing::decode(*r.value).at(0.5, 0.15), 0xFF2040FFu);
}

struct mime_case {
  const char *name;
  const char *mime;
  std::optional<image_format> format;
};
void PrintTo(const mime_case &c, std::ostream *os) { *os << c.name; }

// The aliases must lead to the same format as the main names, upper case included, and an unknown
// or empty type gives no format and not a default one.
const mime_case mime_cases[] = {
    {"png", "image/png", image_format::png},
    {"jpeg", "image/jpeg", image_format::jpeg},
    {"jpg_alias", "image/jpg", image_format::jpeg},
    {"bmp", "image/bmp", image_format::bmp},
    {"bmp_alias_any_case", "IMAGE/X-MS-BMP", image_format::bmp},
    {"unknown", "image/gif", std::nullopt},
    {"empty", "", std::nullopt},
};

class mime_types : public ::testing::TestWithParam<mime_case> {};

TEST_P(mime_types, name_their_format) {
  EXPECT_EQ(format_for_mime_type(GetParam().mime), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(encode, mime_types, ::testing::ValuesIn(mime_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::render
