// UTF-16 <-> UTF-8 for the layer's own boundaries (paths, environment,
// debug output, module names). Paths must be well-formed; text for humans
// is repaired with U+FFFD instead.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qm::process {

// Length of a NUL-terminated UTF-16 string.
size_t utf16_length(const char16_t *s);

// Nullopt when s holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view s);
// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lenient(std::u16string_view s);
// Malformed UTF-8 becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view s);

}  // namespace qm::process
