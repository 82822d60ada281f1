// A temporary directory by its file-system (UTF-8) path, for the suites that
// look at the files behind the Win32 names.
#pragma once
#include <windows.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace process_test {

class native_dir {
 public:
  native_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qmwin-process-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  native_dir(const native_dir &) = delete;
  native_dir &operator=(const native_dir &) = delete;
  ~native_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// UTF-16 from ASCII or UTF-8 test text (BMP only is enough for the names here).
inline std::u16string utf16(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

}  // namespace process_test
