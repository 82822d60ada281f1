// The scale of the desktop's windows: the resolution the user set for the
// desktop's fonts (Xft.dpi in the resource string), else the screen's
// physical size, against the 96 dpi a window's size is given at.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "desktop_internal.h"

namespace quillmere::components::desktop::detail {
namespace {

constexpr double base_dpi = 96;
constexpr double max_scale = 4;

// The value of "Xft.dpi:" at the start of a line, or 0.
double xft_dpi(const char *resources) {
  constexpr char name[] = "Xft.dpi:";
  for (const char *line = resources; line && *line;) {
    if (std::strncmp(line, name, sizeof name - 1) == 0) {
      char *end = nullptr;
      const double dpi = std::strtod(line + sizeof name - 1, &end);
      return end != line + sizeof name - 1 && std::isfinite(dpi) ? dpi : 0;
    }
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return 0;
}

}  // namespace

double scale_from(const char *resources, int width_px, int width_mm) {
  double dpi = xft_dpi(resources);
  if (dpi <= 0 && width_px > 0 && width_mm > 0) dpi = width_px * 25.4 / width_mm;
  if (!(dpi > 0)) return 1;
  // Quarters keep lines on whole pixels at the common scales (1.5, 2).
  const double scale = std::round(dpi / base_dpi * 4) / 4;
  return std::clamp(scale, 1.0, max_scale);
}

double scale_of(Display *display) {
  const int screen = DefaultScreen(display);
  return scale_from(XResourceManagerString(display), DisplayWidth(display, screen),
                    DisplayWidthMM(display, screen));
}

}  // namespace quillmere::components::desktop::detail
