// An electronic seal's image: the bytes of its file as they were given and
// its size in pixels, found by decoding them, so that what a seal holds is
// known to be a PNG, JPEG or BMP the renderer can draw. Made from bytes (the
// ImageData property) or from the URL (read at the moment it is asked for).
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::components::signature {

// The largest seal image file, in bytes: what the signature data keep.
constexpr size_t max_seal_image_bytes = 16u << 20;

struct seal_image {
  std::vector<uint8_t> file;  // the image file's bytes
  uint32_t width = 0;         // pixels
  uint32_t height = 0;
};

struct seal_image_result {
  std::shared_ptr<const seal_image> image;  // set on success
  HRESULT hr = S_OK;
  std::u16string error;  // why not, as a predicate ("is not an image: ...")
};

seal_image_result seal_image_of_bytes(std::vector<uint8_t> file);
// The URL is read now: a file: URL's file, or a data: URL's bytes.
seal_image_result seal_image_of_url(std::u16string_view url);

}  // namespace quillmere::components::signature
