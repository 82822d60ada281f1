/*
 * Splits a registry path at its first backslash into a predefined root handle and a subkey,
 * finding the root in a table of short and long names without regard to ASCII case.
 */
#include "key_name.h"

namespace qmreg {

namespace {

bool same_ascii_folded(const std::u16string &a, const char16_t *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? char16_t(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  // Both strings must end together, so neither HKL nor HKLMX matches HKLM.
  return i == a.size() && !b[i];
}

struct root_name {
  const char16_t *short_name;
  const char16_t *long_name;
  HKEY key;
};

}  // namespace

bool parse_key_name(const std::u16string &text, key_name &out) {
  static const root_name roots[] = {
      {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {u"HKU", u"HKEY_USERS", HKEY_USERS},
  };
  size_t slash = text.find(u'\\');
  std::u16string root = text.substr(0, slash);
  std::u16string rest = slash == std::u16string::npos ? std::u16string() : text.substr(slash + 1);
  while (!rest.empty() && rest.back() == u'\\') rest.pop_back();
  if (!rest.empty() && rest.front() == u'\\') return false;
  for (const auto &r : roots) {
    if (same_ascii_folded(root, r.short_name) || same_ascii_folded(root, r.long_name)) {
      out.root = r.key;
      out.subkey = rest;
      // The display name takes the long root whichever form was typed: hklm\Software becomes
      // HKEY_LOCAL_MACHINE\Software.
      out.display_name = r.long_name;
      if (!rest.empty()) out.display_name += u"\\" + rest;
      return true;
    }
  }
  return false;
}

}  // namespace qmreg
