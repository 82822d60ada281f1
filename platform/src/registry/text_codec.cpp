/*
 * Converts registry text between UTF-16 and UTF-8 by handing it to the shared codec, and folds
 * names for case-insensitive comparison. Both fold and same_name go through fold_unit, so a folded
 * copy and a direct comparison agree on which names are equal.
 */
#include "registry/text_codec.h"

#include <locale.h>
#include <wctype.h>

#include <utility>

#include "text/utf.h"

namespace qm::registry {

namespace {

bool is_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// The C library's Unicode case table, independent of the process's locale.
locale_t unicode_ctype() {
  // Built once, on first use, and kept for the life of the process, so folding does not load a
  // locale per character.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

}  // namespace

std::string to_utf8(std::u16string_view text) { return qm::text::utf16_to_utf8(text); }

bool from_utf8(std::string_view text, std::u16string &out) {
  auto converted = qm::text::utf8_to_utf16_strict(text);
  if (!converted) return false;
  out = std::move(*converted);
  return true;
}

bool is_well_formed(std::u16string_view text) { return qm::text::is_well_formed(text); }

char16_t fold_unit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? char16_t(unit - 0x20) : unit;
  if (is_surrogate(unit)) return unit;
  wint_t upper = towupper_l(static_cast<wint_t>(unit), unicode_ctype());
  // A unit whose upper case leaves the basic plane keeps its own form.
  return upper < 0x10000 ? static_cast<char16_t>(upper) : unit;
}

std::u16string fold(std::u16string_view name) {
  std::u16string out(name);
  for (auto &u : out) u = fold_unit(u);
  return out;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Folding maps one unit to one unit, so names of different length were already ruled out;
  // identical units skip the case lookup.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && fold_unit(a[i]) != fold_unit(b[i])) return false;
  return true;
}

}  // namespace qm::registry
