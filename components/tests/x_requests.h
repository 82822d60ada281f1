// What a window manager asks of a window, sent from a connection of the
// test's own (Xlib stays out of the suites: its macros clash with gtest).
#pragma once
#include <cstdint>
#include <string>

namespace quillmere::components::testing {

// Sends WM_DELETE_WINDOW to the window on the named display, as a window
// manager's close does; false when the display or the window is not there.
bool ask_to_close(const std::string &display, uint64_t window);

}  // namespace quillmere::components::testing
