// The one wording of every part the Windows build leaves out, so that each
// failure it answers names the part and the library it lacks.
#pragma once

#include <string>

namespace quillmere::components::windows {

// "<part> is left out of the Windows build: it needs <library>"
inline std::string left_out(const char *part, const char *library) {
  return std::string(part) + " is left out of the Windows build: it needs " + library;
}
inline std::u16string left_out_u16(const char *part, const char *library) {
  const std::string text = left_out(part, library);
  return std::u16string(text.begin(), text.end());  // ASCII
}

}  // namespace quillmere::components::windows
