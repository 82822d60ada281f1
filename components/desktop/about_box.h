// The about box both controls show: the product, its version and the
// licence line, closed by a click, Enter, Escape or the window manager.
#pragma once
#include <cstdint>
#include <string>

namespace quillmere::components::desktop {

struct about_text {
  std::string product;
  std::string version;
  std::string licence = "Licensed to the application that ships it; see the product's licence terms.";
};

// Shows the box (centred over `over_window`, an X window id, or on the
// screen for 0) and returns once it has closed, dispatching the calling
// thread's messages meanwhile so that its apartment keeps serving calls.
// False with `error` set when there is no display or no window could be
// shown; nothing has been shown then.
bool show_about_box(const about_text &text, uint64_t over_window, std::string &error);

}  // namespace quillmere::components::desktop
