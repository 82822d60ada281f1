// A picture put into a window of the X display that DISPLAY names: the
// Linux meaning of SigObj's Render and RenderRect, which on Windows draw on
// a device context. Through xcb (whose errors come back as replies, with no
// process-wide handler to take over) and Cairo's xcb surface.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "render.h"
#include "sig_obj_render.h"

namespace quillmere::components::signature {

// The display's name, or nothing when DISPLAY is unset or empty.
std::optional<std::string> display_name();

// Paints the picture with its top left at (left, top) of the window, over
// what the window shows (a transparent pixel leaves it). Refuses a display
// it cannot reach and a window id that is not one of the display's windows.
outcome draw_in_window(const std::string &display, uint64_t window, int32_t left, int32_t top,
                       const render::image &picture);

}  // namespace quillmere::components::signature
