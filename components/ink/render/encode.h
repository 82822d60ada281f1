// The image codecs: a rendered image encoded as the bytes of a PNG (libpng),
// JPEG (libjpeg) or BMP file at 1, 24 or 32 bits per pixel, and the
// recognition of those three formats by their first bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render.h"

namespace quillmere::render {

enum class image_format { png, jpeg, bmp };

struct encode_options {
  image_format format = image_format::png;
  unsigned bits_per_pixel = 24;  // 1 (black and white), 24 (colour) or 32 (colour and alpha)
  uint32_t matte = 0xFFFFFF;     // 0xRRGGBB under transparent pixels when the output has no alpha
  int jpeg_quality = 90;         // 1..100
};

struct encode_result {
  std::optional<std::vector<uint8_t>> value;  // the file's bytes on success
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// Never throws; refuses an empty image and a depth or quality out of range.
encode_result encode(const image &img, const encode_options &options);

// The format the bytes start like, if one of the three.
std::optional<image_format> detect_format(std::span<const uint8_t> bytes);

// The MIME type's format (image/png, image/jpeg or image/jpg, image/bmp or
// image/x-ms-bmp; case-insensitive), if known.
std::optional<image_format> format_for_mime_type(std::string_view mime_type);

}  // namespace quillmere::render
