// UTF-8 <-> UTF-16 for the components' formats (InkML, error texts of the
// ink rooms), with the system's own conversion functions.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace quillmere::components {

inline std::string utf8_of(std::u16string_view text) {
  if (text.empty()) return {};
  const auto *wide = reinterpret_cast<LPCWCH>(text.data());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

inline std::u16string utf16_of(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string out(n > 0 ? n : 0, u'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), reinterpret_cast<LPWSTR>(out.data()), n);
  return out;
}

}  // namespace quillmere::components
