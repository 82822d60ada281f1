// The seal picture of a record: its electronic seal's image decoded by the
// render room, with the seal's numbers as they were stored.
#include "seal_picture.h"

#include <memory>
#include <new>
#include <utility>

#include "decode.h"

namespace quillmere::components::signature {

std::optional<render::seal_picture> seal_picture_of(const sigdata::signature_record &record) {
  if (!record.eseal) return std::nullopt;
  const sigdata::eseal_image &seal = *record.eseal;
  render::decode_result decoded = render::decode(seal.image);
  if (!decoded) return std::nullopt;
  render::seal_picture picture;
  try {
    picture.picture = std::make_shared<const render::image>(std::move(decoded.value));
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
  picture.h_align = seal.h_align;
  picture.v_align = seal.v_align;
  picture.h_scale = seal.h_scale;
  picture.v_scale = seal.v_scale;
  picture.transparency = seal.transparency;
  return picture;
}

}  // namespace quillmere::components::signature
