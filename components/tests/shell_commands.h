// The X tools the on-screen suites drive (xdotool, xwd, xwininfo), run as
// shell commands.
#pragma once
#include <string>

namespace quillmere::components::testing {

// A command's standard output, or empty when it failed.
std::string output_of(const std::string &command);

// The command ran and succeeded; its output is dropped.
bool run(const std::string &command);

}  // namespace quillmere::components::testing
