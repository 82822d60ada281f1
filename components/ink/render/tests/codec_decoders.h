// Decoders the suites check the encoders with: libpng's and libjpeg's own,
// and a reader of the BMP pixel array over the library's header reader.
#pragma once
#include <png.h>
#include <jpeglib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "bmp.h"

namespace quillmere::render::testing {

// ok turns true once the pixels have been read, so an early return leaves it false with argb empty
// or unfilled.
struct decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  unsigned depth = 0;     // PNG: bits per sample; BMP: bits per pixel; JPEG: 8
  unsigned channels = 0;  // 1 grey, 3 colour, 4 colour and alpha
  std::vector<uint32_t> argb;  // top row first
  // Both fractions must stay below 1, since 1 would index past the row or the image. In a 201x99
  // image, at(0.5, 0.15) truncates 100.5 and 14.85 to column 100, row 14.
  uint32_t at(double fx, double fy) const {
    return argb[size_t(fy * height) * width + size_t(fx * width)];
  }
};

inline decoded decode_png(std::span<const uint8_t> f) {
  decoded d;
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the direct reads of bytes 24
  // (bit depth) and 25 (colour type) stay inside the file.
  if (f.size() < 33) return d;
  d.depth = f[24];
  int color_type = f[25];
  d.channels = color_type == 0 ? 1 : color_type == 2 ? 3 : color_type == 6 ? 4 : 0;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, f.data(), f.size())) return d;
  // Bytes in the order B, G, R, A read as 0xAARRGGBB in a little-endian uint32_t, the form argb
  // holds.
  img.format = PNG_FORMAT_BGRA;
  d.width = img.width, d.height = img.height;
  d.argb.resize(size_t(d.width) * d.height);
  d.ok = png_image_finish_read(&img, nullptr, d.argb.data(), 0, nullptr) != 0;
  png_image_free(&img);
  return d;
}

inline decoded decode_jpeg(std::span<const uint8_t> f) {
  decoded d;
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, f.data(), f.size());
  if (jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK) {
    d.channels = unsigned(c.num_components), d.depth = 8;
    // Set between reading the header and starting, because the header read puts a default here. It
    // makes a grey file come out with three bytes a pixel too, as the row buffer expects; channels
    // already holds the file's own count.
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    d.width = c.output_width, d.height = c.output_height;
    std::vector<uint8_t> row(size_t(d.width) * 3);
    while (c.output_scanline < c.output_height) {
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&c, &r, 1);
      for (uint32_t x = 0; x < d.width; ++x)
        d.argb.push_back(0xFF000000 | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2]);
    }
    jpeg_finish_decompress(&c);
    d.ok = true;
  }
  jpeg_destroy_decompress(&c);
  return d;
}

inline decoded decode_bmp(std::span<const uint8_t> f) {
  decoded d;
  auto l = bmp::read_layout(f);
  if (!l) return d;
  d.width = l->width, d.height = l->height, d.depth = l->bits_per_pixel;
  d.channels = d.depth == 32 ? 4 : d.depth == 24 ? 3 : 1;
  for (uint32_t y = 0; y < d.height; ++y) {
    // A bottom-up file stores its last row first, so in one of 13 rows, row 0 of the image is
    // stored row 12.
    const uint8_t *row = f.data() + l->pixel_offset + l->row_bytes * (l->top_down ? y : d.height - 1 - y);
    for (uint32_t x = 0; x < d.width; ++x) {
      if (d.depth == 1) {
        size_t palette = 14 + l->header_size;
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5. Palette
        // entries take four bytes each, blue first.
        const uint8_t *e = f.data() + palette + 4 * ((row[x / 8] >> (7 - x % 8)) & 1);
        d.argb.push_back(0xFF000000 | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
      } else {
        const uint8_t *p = row + size_t(x) * (d.depth / 8);
        uint32_t a = d.depth == 32 ? p[3] : 0xFF;
        d.argb.push_back(a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
      }
    }
  }
  d.ok = true;
  return d;
}

// The first byte alone picks a reader; whatever is neither BMP nor JPEG goes to libpng, which
// refuses it when it is no PNG.
inline decoded decode(std::span<const uint8_t> f) {
  if (f.size() >= 2 && f[0] == 'B') return decode_bmp(f);
  if (f.size() >= 2 && f[0] == 0xFF) return decode_jpeg(f);
  return decode_png(f);
}

}  // namespace quillmere::render::testing
