// The scale of a screen from what it says of itself: the resource string
// (Xft.dpi) or, without one, its width in pixels and millimetres; rounded
// to quarters, between 1 and 4.
#pragma once

namespace quillmere::components::desktop::detail {

double scale_from(const char *resources, int width_px, int width_mm);

}  // namespace quillmere::components::desktop::detail
