// The BMP writer and header reader. All fields are little-endian; rows run
// bottom-up (a positive height) as most readers expect, each padded to four
// bytes. The 32-bit form names its channel masks, alpha included, in a
// version 4 info header so that readers keep the alpha.
#include "bmp.h"

#include <cstring>

namespace quillmere::render::bmp {
namespace {

// The writer's pixel offset is the sum of these sizes and the palette: 14 + 40 + 8 = 62 at 1 bit,
// 54 at 24 bits and 14 + 108 = 122 at 32 bits.
constexpr size_t file_header_size = 14;
constexpr uint32_t basic_info_size = 40;
constexpr uint32_t v4_info_size = 108;
constexpr uint32_t bi_rgb = 0, bi_bitfields = 3, bi_alphabitfields = 6;
constexpr uint32_t pixels_per_meter = 3780;  // 96 per inch

void put16(std::vector<uint8_t> &o, uint32_t v) {
  o.push_back(uint8_t(v)), o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> 8 * i));
}
uint32_t get16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const uint8_t *p) { return get16(p) | get16(p + 2) << 16; }

}  // namespace

std::vector<uint8_t> write(const uint32_t *argb, uint32_t width, uint32_t height, unsigned bpp) {
  const uint32_t info_size = bpp == 32 ? v4_info_size : basic_info_size;
  const uint32_t palette_size = bpp == 1 ? 8 : 0;
  // Rounds the row's bits up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, so (72 + 31)
  // / 32 = 3 words, or 12 bytes.
  const size_t row_bytes = (size_t(width) * bpp + 31) / 32 * 4;
  const size_t offset = file_header_size + info_size + palette_size;
  const size_t pixel_bytes = row_bytes * height;
  std::vector<uint8_t> o;
  o.reserve(offset + pixel_bytes);
  o.push_back('B'), o.push_back('M');
  put32(o, uint32_t(offset + pixel_bytes));
  put32(o, 0);  // two reserved words
  put32(o, uint32_t(offset));
  put32(o, info_size);
  put32(o, width);
  put32(o, height);  // positive: bottom-up
  put16(o, 1);       // planes
  put16(o, bpp);
  put32(o, bpp == 32 ? bi_bitfields : bi_rgb);
  put32(o, uint32_t(pixel_bytes));
  put32(o, pixels_per_meter);
  put32(o, pixels_per_meter);
  put32(o, bpp == 1 ? 2 : 0);  // colours used
  put32(o, 0);                 // colours important: all
  // The masks (16 bytes), colour space (4) and zeros (48) add 68 bytes to the 40 already written,
  // which makes up the 108 declared in info_size.
  if (bpp == 32) {
    put32(o, 0x00FF0000), put32(o, 0x0000FF00), put32(o, 0x000000FF), put32(o, 0xFF000000);
    put32(o, 0x73524742);                   // colour space "sRGB"
    o.insert(o.end(), 36 + 12, uint8_t(0));  // end points and gamma, unused with sRGB
  }
  if (bpp == 1) {
    put32(o, 0x00000000);  // index 0: black
    put32(o, 0x00FFFFFF);  // index 1: white
  }
  // The test runs before the decrement, so r goes from height - 1 down to 0 without wrapping, and
  // a height of 0 writes no rows.
  for (uint32_t r = height; r-- > 0;) {
    const uint32_t *row = argb + size_t(r) * width;
    size_t start = o.size();
    if (bpp == 1) {
      for (uint32_t x = 0; x < width; x += 8) {
        uint8_t byte = 0;
        // The leftmost pixel takes the high bit. A width that is not a multiple of 8 leaves the
        // low bits of the last byte at 0.
        for (uint32_t b = 0; b < 8 && x + b < width; ++b)
          if (row[x + b] & 0xFFFFFF) byte |= uint8_t(0x80 >> b);
        o.push_back(byte);
      }
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t p = row[x];
        o.push_back(uint8_t(p)), o.push_back(uint8_t(p >> 8)), o.push_back(uint8_t(p >> 16));
        if (bpp == 32) o.push_back(uint8_t(p >> 24));
      }
    }
    o.resize(start + row_bytes, 0);
  }
  return o;
}

std::optional<layout> read_layout(std::span<const uint8_t> file) {
  // These 54 bytes cover each fixed offset read below, even before the declared header size is
  // checked.
  if (file.size() < file_header_size + basic_info_size || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  const uint8_t *h = file.data();
  layout l;
  l.pixel_offset = get32(h + 10);
  l.header_size = get32(h + 14);
  switch (l.header_size) {
    case 40: case 52: case 56: case 108: case 124: break;
    default: return std::nullopt;
  }
  if (file_header_size + l.header_size > file.size()) return std::nullopt;
  int32_t w, hgt;
  uint32_t uw = get32(h + 18), uh = get32(h + 22);
  std::memcpy(&w, &uw, 4), std::memcpy(&hgt, &uh, 4);
  // Widened so that negating the lowest 32-bit value cannot overflow; it becomes 2^31 and fails
  // the max_side test.
  int64_t height = hgt;
  if (w <= 0 || uint32_t(w) > max_side || height == 0 || (height < 0 ? -height : height) > max_side)
    return std::nullopt;
  l.width = uint32_t(w);
  l.top_down = height < 0;
  l.height = uint32_t(height < 0 ? -height : height);
  if (get16(h + 26) != 1) return std::nullopt;
  l.bits_per_pixel = get16(h + 28);
  switch (l.bits_per_pixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  uint32_t compression = get32(h + 30);
  if (compression != bi_rgb && compression != bi_bitfields && compression != bi_alphabitfields) return std::nullopt;
  // Only the info header is kept clear of the pixels here; decode_bmp checks room for masks and
  // palette itself.
  if (l.pixel_offset < file_header_size + l.header_size) return std::nullopt;
  l.row_bytes = (size_t(l.width) * l.bits_per_pixel + 31) / 32 * 4;
  // Needs 64 bits: 65536 pixels a side at 32 bits a pixel come to 2^34 bytes.
  uint64_t end = uint64_t(l.pixel_offset) + uint64_t(l.row_bytes) * l.height;
  if (end > file.size()) return std::nullopt;
  // The cast loses nothing, since end is at most file.size() by now. Bytes past it are allowed.
  l.pixel_end = size_t(end);
  return l;
}

}  // namespace quillmere::render::bmp
