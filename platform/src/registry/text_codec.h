// UTF-16 <-> UTF-8 for the hive files (over the layer's one codec,
// text/utf.h), and the case folding that makes key and value names
// case-insensitive.
#pragma once
#include <string>
#include <string_view>

namespace qm::registry {

// Lone surrogates become U+FFFD.
std::string to_utf8(std::u16string_view text);
// False (and out unspecified) when text is not well-formed UTF-8.
bool from_utf8(std::string_view text, std::u16string &out);
// True when text has no lone surrogate.
bool is_well_formed(std::u16string_view text);

// Names compare by their upper-case form, one UTF-16 unit at a time, as
// Windows compares registry names.
char16_t fold_unit(char16_t unit);
std::u16string fold(std::u16string_view name);
bool same_name(std::u16string_view a, std::u16string_view b);

}  // namespace qm::registry
