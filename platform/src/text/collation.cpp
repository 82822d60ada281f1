#include "text/collation.h"

#include <unicode/ucol.h>

#include <memory>

#include "text/case_map.h"

namespace qm::text {
namespace {

struct collator_close {
  void operator()(UCollator *c) const noexcept { ucol_close(c); }
};
using collator_ptr = std::unique_ptr<UCollator, collator_close>;

// Null when the collation data cannot be loaded; comparisons then fall
// back to the code-unit order.
collator_ptr open_root(UCollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  collator_ptr c(ucol_open("", &status));
  if (U_FAILURE(status)) return nullptr;
  ucol_setStrength(c.get(), strength);
  return c;
}

int code_unit_order(const char16_t *a, const char16_t *b, bool ignore_case) {
  for (;; ++a, ++b) {
    const char16_t x = ignore_case ? to_lower(*a) : *a;
    const char16_t y = ignore_case ? to_lower(*b) : *b;
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

}  // namespace

int collate(const char16_t *a, const char16_t *b, bool ignore_case) {
  // Collators are safe for concurrent comparisons once opened.
  static const collator_ptr with_case = open_root(UCOL_TERTIARY);
  static const collator_ptr without_case = open_root(UCOL_SECONDARY);
  const UCollator *c = ignore_case ? without_case.get() : with_case.get();
  if (!c) return code_unit_order(a, b, ignore_case);
  return ucol_strcoll(c, a, -1, b, -1);
}

}  // namespace qm::text
