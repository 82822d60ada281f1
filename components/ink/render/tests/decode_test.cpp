// The decoder: each format and depth gives the pixels another reader finds
// in the file; sizes over the bounds, truncated files, depths and
// compressions it does not read, and bytes of no image are refused with a
// text that names the format and the reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "codec_decoders.h"
#include "decode.h"
#include "encode.h"

namespace quillmere::render {
namespace {

using bytes = std::vector<uint8_t>;

// Four quadrants: red, green, blue and a half-transparent grey.
image quadrants(uint32_t w, uint32_t h) {
  image img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h)));
  unsigned char *data = cairo_image_surface_get_data(img.surface());
  // Cairo chooses the stride, so rows are reached through it and not through the width.
  const int stride = cairo_image_surface_get_stride(img.surface());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // For an odd size the right and lower parts are the larger: 21x13 splits at column 10 and
      // row 6.
      const bool right = x >= w / 2, low = y >= h / 2;
      const uint32_t px = !low ? (right ? 0xFF00FF00 : 0xFFFF0000) : (right ? 0xA0505050 : 0xFF0000FF);
      reinterpret_cast<uint32_t *>(data + size_t(y) * stride)[x] = px;  // 0x50 at alpha 0xA0 is premultiplied
    }
  // Cairo has to be told of pixels written behind its back before the surface is used again.
  cairo_surface_mark_dirty(img.surface());
  return img;
}

// The odd default size makes the row padding count: 21 pixels are 63 bytes at 24 bits, padded to
// 64 in a BMP, and 21 bits at 1 bit. A failed encode is reported here and gives an empty file, so
// the missing value is not dereferenced.
bytes encoded(image_format format, unsigned bpp, const image &img = quadrants(21, 13)) {
  encode_result r = encode(img, {format, bpp});
  EXPECT_TRUE(r) << r.error;
  return r ? *r.value : bytes{};
}

// A BMP with a 40-byte info header, `extra` after it (masks or a palette),
// then the pixel rows as given (padded, bottom-up for a positive height).
bytes bmp_file(int32_t w, int32_t h, uint16_t bpp, uint32_t compression, const bytes &pixels, const bytes &extra = {}) {
  bytes f;
  // Appends the n low bytes of v, least significant first, as BMP stores its numbers.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  // The pixels start after the 14-byte file header, the 40-byte info header and the extra bytes,
  // so a palette or masks move them along.
  const uint32_t offset = 14 + 40 + uint32_t(extra.size());
  f.push_back('B'), f.push_back('M');
  put(offset + uint32_t(pixels.size()), 4), put(0, 4), put(offset, 4);
  // The casts keep the bits of a negative number: a height of -2 is stored as 0xFFFFFFFE, which a
  // reader takes as two rows stored top first.
  put(40, 4), put(uint32_t(w), 4), put(uint32_t(h), 4), put(1, 2), put(bpp, 2), put(compression, 4);
  put(uint32_t(pixels.size()), 4), put(3780, 4), put(3780, 4), put(0, 4), put(0, 4);
  f.insert(f.end(), extra.begin(), extra.end());
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// A PNG whose header declares another size (its CRC made good again).
bytes png_declaring(uint32_t w, uint32_t h) {
  bytes f = encoded(image_format::png, 24);
  // IHDR's data starts at byte 16 with the width and then the height, four bytes each, most
  // significant first.
  for (int i = 0; i < 4; ++i) f[16 + i] = uint8_t(w >> (24 - 8 * i)), f[20 + i] = uint8_t(h >> (24 - 8 * i));
  // A chunk's CRC covers its type and data, here 4 + 13 = 17 bytes from offset 12, and is stored
  // right after them at 29. With the old CRC left in place, the file could be refused for the
  // checksum before its size is looked at.
  const uLong crc = crc32(0, f.data() + 12, 17);
  for (int i = 0; i < 4; ++i) f[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return f;
}

// A JPEG whose frame header declares another size.
bytes jpeg_declaring(uint16_t w, uint16_t h) {
  bytes f = encoded(image_format::jpeg, 24);
  // The search starts after the two-byte start marker and stops at the first baseline (C0) or
  // progressive (C2) frame header. Past the marker come two length bytes and one of precision, so
  // the height is at i + 5 and the width at i + 7. The loop's bound keeps the writes to i + 8
  // inside the file.
  for (size_t i = 2; i + 9 < f.size(); ++i)
    if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC2)) {
      f[i + 5] = uint8_t(h >> 8), f[i + 6] = uint8_t(h), f[i + 7] = uint8_t(w >> 8), f[i + 8] = uint8_t(w);
      break;
    }
  return f;
}

// Takes the file by value, so the caller's copy stays whole; a fraction of 0.6 keeps the first 60
// percent of the bytes.
bytes cut(bytes f, double fraction) {
  f.resize(size_t(f.size() * fraction));
  return f;
}
bytes first(bytes f, size_t n) {
  f.resize(n);
  return f;
}

// Compares alpha, red, green and blue apart, since a difference of the whole numbers would weigh a
// step in alpha far above one in blue. With a tolerance of 1, 0xFF102030 is near 0xFF112030 but
// not 0xFF122030.
bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

struct format_case {
  const char *name;
  // A function and not the bytes themselves, so the file is built when its test runs and not while
  // the static table is initialised.
  std::function<bytes()> file;
  image_format format;
};
// GoogleTest finds this by name lookup and prints the case's name in place of the object's raw
// bytes.
void PrintTo(const format_case &c, std::ostream *os) { *os << c.name; }

const format_case format_cases[] = {
    {"png_1_bit", [] { return encoded(image_format::png, 1); }, image_format::png},
    {"png_24_bit", [] { return encoded(image_format::png, 24); }, image_format::png},
    {"png_32_bit_keeps_alpha", [] { return encoded(image_format::png, 32); }, image_format::png},
    {"jpeg_grey", [] { return encoded(image_format::jpeg, 1); }, image_format::jpeg},
    {"jpeg_colour", [] { return encoded(image_format::jpeg, 24); }, image_format::jpeg},
    {"bmp_1_bit_palette", [] { return encoded(image_format::bmp, 1); }, image_format::bmp},
    {"bmp_24_bit", [] { return encoded(image_format::bmp, 24); }, image_format::bmp},
    {"bmp_32_bit_with_alpha_mask", [] { return encoded(image_format::bmp, 32); }, image_format::bmp},
    {"bmp_top_down",
     [] {
       // Two rows of one pixel, blue on top, stored top first (a negative height).
       return bmp_file(1, -2, 24, 0, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0});
     },
     image_format::bmp},
};

class decoded_formats : public ::testing::TestWithParam<format_case> {};

// The same bytes go through the decoder under test and through the independent reader, and the two
// must agree on size and pixels.
TEST_P(decoded_formats, give_the_pixels_another_reader_finds) {
  const bytes file = GetParam().file();
  decode_result r = decode(file);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.format, GetParam().format);
  const testing::decoded expected = testing::decode(file);
  // Without this a reference that failed to read the file would be compared as if it were the
  // truth.
  ASSERT_TRUE(expected.ok);
  ASSERT_EQ(r.value.width(), expected.width);
  ASSERT_EQ(r.value.height(), expected.height);
  // The sizes were asserted equal above, so one index serves both arrays. The tolerance of 1
  // allows for rounding: at alpha 0xA0 a premultiplied 0x50 stands for 127.5, which may come back
  // as 127 or 128.
  const std::vector<uint32_t> px = r.value.straight_pixels();
  for (size_t i = 0; i < px.size(); ++i)
    ASSERT_TRUE(near(px[i], expected.argb[i], 1)) << "pixel " << i << ": " << std::hex << px[i] << " for "
                                                  << expected.argb[i];
}

INSTANTIATE_TEST_SUITE_P(decode, decoded_formats, ::testing::ValuesIn(format_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(decode, bmp_of_32_bits_without_masks_is_opaque) {
  // One pixel, its fourth byte 0: unused without an alpha mask.
  decode_result r = decode(bmp_file(1, 1, 32, 0, {0x30, 0x20, 0x10, 0x00}));
  ASSERT_TRUE(r) << r.error;
  // The stored bytes are blue 0x30, green 0x20 and red 0x10, and alpha must come out as 0xFF
  // despite the zero in the file.
  EXPECT_EQ(r.value.pixel(0, 0), 0xFF102030u);
}

struct refusal_case {
  const char *name;
  std::function<bytes()> file;
  const char *error;  // a part of the text
};
void PrintTo(const refusal_case &c, std::ostream *os) { *os << c.name; }

// 16,384 x 4,097 is 67,125,248 pixels, over the 67,108,864 allowed although neither side is too
// long, so it reaches the area check. The 64 and 1,024 extra bytes are full palettes of 16 and 256
// four-byte entries, there so that the depth or the compression is the reason for refusal and not
// a missing palette.
const refusal_case refusals[] = {
    {"no_bytes", [] { return bytes{}; }, "not a PNG, JPEG or BMP file"},
    {"gif", [] { return bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}; }, "not a PNG, JPEG or BMP file"},
    {"png_truncated", [] { return cut(encoded(image_format::png, 24), 0.6); }, "PNG: "},
    {"png_signature_and_header_only", [] { return first(encoded(image_format::png, 24), 33); }, "PNG: "},
    {"png_wider_than_a_side", [] { return png_declaring(16'385, 1); }, "PNG: the image is 16385x1 pixels, more than"},
    {"png_over_the_area", [] { return png_declaring(16'384, 4'097); }, "PNG: the image is 16384x4097 pixels"},
    {"jpeg_truncated", [] { return cut(encoded(image_format::jpeg, 24), 0.6); }, "JPEG: "},
    {"jpeg_taller_than_a_side", [] { return jpeg_declaring(1, 16'385); }, "JPEG: the image is 1x16385 pixels"},
    {"jpeg_markers_only", [] { return bytes{0xFF, 0xD8, 0xFF, 0xD9}; }, "JPEG: "},
    {"bmp_truncated", [] { return cut(encoded(image_format::bmp, 24), 0.6); }, "BMP: the headers are not"},
    {"bmp_taller_than_a_side", [] { return bmp_file(1, 16'385, 24, 0, bytes(4 * 16'385)); },
     "BMP: the image is 1x16385 pixels"},
    {"bmp_4_bit", [] { return bmp_file(1, 1, 4, 0, bytes(4), bytes(64)); }, "BMP: 4 bits a pixel"},
    {"bmp_run_length_compressed", [] { return bmp_file(1, 1, 8, 1, bytes(4), bytes(1024)); }, "BMP: the headers"},
    {"bmp_1_bit_without_palette", [] { return bmp_file(1, 1, 1, 0, bytes(4)); }, "BMP: the palette"},
    {"bmp_other_masks", [] {
       // Compression 3 puts three masks after the header. These read as 0x000000FF for red,
       // 0x0000FF00 for green and 0x00FF0000 for blue, which is red and blue the other way round
       // from the usual order.
       return bmp_file(1, 1, 32, 3, bytes(4), {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0});
     }, "BMP: bit-field masks other than"},
};

class refused_files : public ::testing::TestWithParam<refusal_case> {};

TEST_P(refused_files, with_a_text_that_says_why) {
  decode_result r = decode(GetParam().file());
  ASSERT_FALSE(r);
  // The expected text may stand anywhere in the message, so a case that gives just "PNG: " checks
  // the format's name and leaves the library's wording free.
  EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(decode, refused_files, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::render
