// Locale-neutral simple case mapping of single UTF-16 units, as Windows'
// casing table does it: a letter changes only when the mapping is a round
// trip (so the dotless i, the final sigma, title-case digraphs and the
// Kelvin and Ohm signs stay as they are). Surrogates never change.
#pragma once

namespace qm::text {

char16_t to_upper(char16_t c);
char16_t to_lower(char16_t c);

}  // namespace qm::text
