// Any bytes given to the decoder: an image within the renderer's bounds or
// an error text, never a crash; what decodes encodes again and decodes to
// the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace quillmere::render;
  decode_result r = decode({data, size});
  if (!r) {
    if (r.error.empty()) std::abort();
    return 0;
  }
  const uint32_t w = r.value.width(), h = r.value.height();
  if (w == 0 || h == 0 || w > max_image_side || h > max_image_side || uint64_t(w) * h > max_image_pixels) std::abort();
  if (uint64_t(w) * h > (1u << 20)) return 0;  // encoding a large one again only slows the search
  encode_result again = encode(r.value, {image_format::png, 32});
  if (!again) std::abort();
  decode_result back = decode(*again.value);
  if (!back || back.value.width() != w || back.value.height() != h) std::abort();
  return 0;
}
