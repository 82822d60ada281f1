// The seal picture of a stored signature: what the renderer draws under the
// ink of a signature an electronic seal captured (its image, decoded, with
// the seal's alignment, scale and transparency as the seal held them).
#pragma once
#include <optional>

#include "render.h"
#include "signature_data.h"

namespace quillmere::components::signature {

// None when the signature carries no seal image, or one that does not
// decode (signature data come from anywhere: such an image is not drawn).
std::optional<render::seal_picture> seal_picture_of(const sigdata::signature_record &record);

}  // namespace quillmere::components::signature
