// Linguistic comparison for lstrcmpW / lstrcmpiW: the locale-neutral (root)
// Unicode collation, which orders like Windows' default sort in the common
// cases: punctuation before digits before letters, accents after the base
// letter, lower case before upper case when the strings differ only in case.
#pragma once

namespace qm::text {

// <0, 0 or >0. Both strings are terminated and not null.
int collate(const char16_t *a, const char16_t *b, bool ignore_case);

}  // namespace qm::text
