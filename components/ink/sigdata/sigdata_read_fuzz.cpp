// The signature data reader on fuzzed bytes: never a crash; what reads
// writes back as the very same bytes (the layout is canonical, which is what
// keeps a seal valid across a read and a write; only a later minor version
// number becomes this one's), reads again as an equal record, and passes
// through the signature text unchanged. Fuzzed bytes seldom carry a
// matching SHA-256, so each input is also read with its last 32 bytes
// replaced by the check value of what comes before them: that reaches the
// section readers.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "signature_data.h"

namespace {

using namespace quillmere::sigdata;

void check_reading(std::span<const uint8_t> bytes) {
  result<signature_record> read = read_signature(bytes);
  if (!read) {
    if (read.error.empty()) std::abort();
    return;
  }
  result<std::vector<uint8_t>> written = write_signature(*read.value);
  if (!written || written.value->size() != bytes.size()) std::abort();
  // Bytes 6 and 7 are the minor version, which the check value covers too.
  const uint8_t *in = bytes.data(), *out = written.value->data();
  const size_t size = bytes.size();
  const bool same_minor = in[6] == out[6] && in[7] == out[7];
  if (!std::equal(in, in + 6, out) || !std::equal(in + 8, in + (same_minor ? size : size - 32), out + 8))
    std::abort();
  result<signature_record> again = read_signature(*written.value);
  if (!again || !(*again.value == *read.value)) std::abort();
  result<std::vector<uint8_t>> decoded = from_signature_text(to_signature_text(bytes));
  if (!decoded || !std::equal(decoded.value->begin(), decoded.value->end(), bytes.begin(), bytes.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  check_reading({data, size});
  if (size >= 32) {
    std::vector<uint8_t> checked(data, data + size);
    if (EVP_Digest(checked.data(), size - 32, checked.data() + size - 32, nullptr, EVP_sha256(), nullptr) != 1)
      std::abort();
    check_reading(checked);
  }
  return 0;
}
