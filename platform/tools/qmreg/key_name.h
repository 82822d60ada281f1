// Key names as reg.exe takes them: ROOT\sub\key, ROOT short (HKLM) or long
// (HKEY_LOCAL_MACHINE).
#pragma once
#include <windows.h>

#include <string>

namespace qmreg {

// RAII owner of an opened key.
class unique_hkey {
 public:
  unique_hkey() = default;
  ~unique_hkey() { reset(); }
  unique_hkey(const unique_hkey &) = delete;
  unique_hkey &operator=(const unique_hkey &) = delete;
  HKEY get() const { return key_; }
  PHKEY put() { reset(); return &key_; }
  void reset() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

struct key_name {
  HKEY root = nullptr;
  std::u16string subkey;        // without leading or trailing backslashes
  std::u16string display_name;  // long root name and subkey, as output shows it
};

// False for an unknown root.
bool parse_key_name(const std::u16string &text, key_name &out);

}  // namespace qmreg
