// Data carried inside an image file: a byte blob (the signature data) put
// into a metadata chunk or segment of a PNG, JPEG or BMP file, where image
// tools and lossy re-encoding by this library leave it, and read back by a
// bounded walk of the file's structure that never decodes its pixels.
// docs/rendering.md gives the places and the layouts byte by byte.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmere::render {

// The largest blob carried or read back.
constexpr size_t max_embedded_bytes = 16u << 20;

struct embed_result {
  std::optional<std::vector<uint8_t>> value;  // the image file with the blob
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// The file with the blob in it, in place of any blob it carried before.
// Refuses what is not a well-formed PNG, JPEG or BMP and blobs over the bound.
embed_result embed(std::span<const uint8_t> image_file, std::span<const uint8_t> blob);

enum class extract_status : int {
  found = 0,         // the blob is in `blob`
  no_data = 1,       // a readable image that carries none
  not_an_image = 2,  // not a PNG, JPEG or BMP this reads, or its blob is damaged
};

struct extract_result {
  extract_status status = extract_status::not_an_image;
  std::vector<uint8_t> blob;
};

// Never throws.
extract_result extract(std::span<const uint8_t> image_file);

}  // namespace quillmere::render
