// read_inkml on fuzzed documents: it never crashes, a refusal names its
// place, and what it reads is written and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inkml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace quillmere::ink;
  const inkml_read_result first = read_inkml(std::string_view(reinterpret_cast<const char *>(data), size));
  if (!first) {
    if (first.error.rfind("line ", 0) != 0 || first.line == 0 || first.column == 0) std::abort();
    return 0;
  }
  // A document over libxml2's bound on one text node could exceed a limit
  // of the reader; fuzzed inputs are far below it.
  const std::string written = write_inkml(*first.value);
  if (written.size() > 10'000'000) return 0;
  const inkml_read_result again = read_inkml(written);
  if (!again || *again.value != *first.value) std::abort();
  return 0;
}
