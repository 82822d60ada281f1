// The image decoder: the bytes of a PNG (libpng), JPEG (libjpeg) or BMP file
// (1, 24 or 32 bits a pixel, uncompressed, read here) as a Cairo image the
// renderer can draw. The bytes come from anywhere: sides and area are held
// to the renderer's bounds before anything is allocated, and a malformed or
// truncated file is an error text, never a crash.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "encode.h"
#include "render.h"

namespace quillmere::render {

struct decode_result {
  image value;           // set on success (ARGB32, premultiplied)
  image_format format{};  // what the bytes were
  std::string error;     // why there is no image, otherwise
  explicit operator bool() const { return bool(value); }
};

// Never throws. Refuses a file whose sides exceed max_image_side or whose
// area exceeds max_image_pixels, and a JPEG that libjpeg can only read with
// a warning (a truncated or damaged one).
decode_result decode(std::span<const uint8_t> file);

}  // namespace quillmere::render
