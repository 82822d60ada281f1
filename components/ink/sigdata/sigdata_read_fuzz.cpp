// The signature data reader on fuzzed bytes: never a crash; what reads
// writes back as the very same bytes (the layout is canonical, which is what
// keeps a seal valid across a read and a write; only a later minor version
// number becomes this one's), reads again as an equal record, and passes
// through the signature text unchanged.
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "signature_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace quillmere::sigdata;
  const std::span<const uint8_t> bytes(data, size);
  result<signature_record> read = read_signature(bytes);
  if (!read) {
    if (read.error.empty()) std::abort();
    return 0;
  }
  result<std::vector<uint8_t>> written = write_signature(*read.value);
  // Bytes 6 and 7 are the minor version, which the check value covers too.
  if (!written || written.value->size() != size) std::abort();
  const uint8_t *out = written.value->data();
  const bool same_minor = data[6] == out[6] && data[7] == out[7];
  if (!std::equal(data, data + 6, out) || !std::equal(data + 8, data + (same_minor ? size : size - 32), out + 8))
    std::abort();
  result<signature_record> again = read_signature(*written.value);
  if (!again || !(*again.value == *read.value)) std::abort();
  result<std::vector<uint8_t>> decoded = from_signature_text(to_signature_text(bytes));
  if (!decoded || !std::equal(decoded.value->begin(), decoded.value->end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
