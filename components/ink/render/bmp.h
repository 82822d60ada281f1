// BMP files: the writer of the three depths the renderer makes (1 bit with a
// two-colour palette, 24-bit BGR, 32-bit BGRA with the alpha named in a
// version 4 header), and a bounded reader of the headers that says where the
// pixel array lies, so that data after it can be found without decoding it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmere::render::bmp {

// The largest side a BMP header may declare for the reader.
constexpr uint32_t max_side = 1u << 16;

// Rows of 0xAARRGGBB pixels (not premultiplied), top row first, as bytes.
// At 1 bit a pixel is white when any colour bit is set (the caller has
// reduced it to black or white); at 24 bits alpha is dropped.
std::vector<uint8_t> write(const uint32_t *argb, uint32_t width, uint32_t height, unsigned bits_per_pixel);

struct layout {
  uint32_t width = 0;
  uint32_t height = 0;
  bool top_down = false;
  unsigned bits_per_pixel = 0;
  uint32_t header_size = 0;  // the info header's size: 40, 108, 124, ...
  size_t pixel_offset = 0;   // where the pixel array starts
  size_t row_bytes = 0;      // one row, padded to four bytes
  size_t pixel_end = 0;      // the first byte after the pixel array
};

// The layout of an uncompressed (or bit-field) BMP whose pixel array lies
// wholly within the bytes; nothing when the headers are not such a BMP.
std::optional<layout> read_layout(std::span<const uint8_t> file);

}  // namespace quillmere::render::bmp
