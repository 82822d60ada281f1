// Until the windows are built: no display is ever available, so every
// component keeps its answers for a process without one.
#include "desktop.h"

namespace quillmere::components::desktop {

bool display_available() { return false; }

std::unique_ptr<window> open_window(std::shared_ptr<window_content>, const window_placement &, std::string &error) {
  error = "no desktop windows in this build";
  return nullptr;
}

double screen_scale() { return 1.0; }

}  // namespace quillmere::components::desktop
