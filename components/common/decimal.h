// A number as UTF-16 decimal text, for error descriptions.
#pragma once
#include <string>

namespace quillmere::components {

inline std::u16string decimal(long long n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace quillmere::components
