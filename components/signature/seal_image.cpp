// A seal image is decoded once, when it is made, for its size and to refuse
// what is no image; the decoded pixels are let go, as a seal keeps the file.
#include "seal_image.h"

#include <new>
#include <utility>

#include "../common/utf8.h"
#include "decode.h"
#include "url_source.h"

namespace quillmere::components::signature {

seal_image_result seal_image_of_bytes(std::vector<uint8_t> file) {
  seal_image_result out;
  if (file.size() > max_seal_image_bytes) {
    out.hr = E_INVALIDARG;
    out.error = u"is larger than 16 MiB";
    return out;
  }
  const render::decode_result decoded = render::decode(file);
  if (!decoded) {
    out.hr = E_INVALIDARG;
    out.error = u"is not an image: " + utf16_of(decoded.error);
    return out;
  }
  try {
    out.image = std::make_shared<const seal_image>(
        seal_image{std::move(file), decoded.value.width(), decoded.value.height()});
  } catch (const std::bad_alloc &) {
    out.hr = E_OUTOFMEMORY;
    out.error = u"cannot be kept: out of memory";
  }
  return out;
}

seal_image_result seal_image_of_url(std::u16string_view url) {
  url_bytes read = bytes_of_url(url, max_seal_image_bytes);
  if (FAILED(read.hr)) return {nullptr, read.hr, std::move(read.error)};
  return seal_image_of_bytes(std::move(read.bytes));
}

}  // namespace quillmere::components::signature
