// The signature data reader on fuzzed bytes: never a crash; what reads
// writes back as the very same bytes (the layout is canonical, which is what
// keeps a seal valid across a read and a write; only an older minor version
// number becomes this one's, and with it the check value), reads again as
// an equal record, and passes through the signature text unchanged. Fuzzed
// bytes seldom carry a matching check value, so each input is also read
// with its last bytes replaced by the check value its version takes of what
// comes before them (8 bytes of XXH3-64, or 32 of SHA-256 for 1.0): that
// reaches the section readers.
#include <openssl/evp.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "signature_data.h"

namespace {

using namespace quillmere::sigdata;

bool version_1_0(std::span<const uint8_t> bytes) { return bytes.size() >= 8 && bytes[6] == 0 && bytes[7] == 0; }

void check_reading(std::span<const uint8_t> bytes) {
  result<signature_record> read = read_signature(bytes);
  if (!read) {
    if (read.error.empty()) std::abort();
    return;
  }
  result<std::vector<uint8_t>> written = write_signature(*read.value);
  if (!written) std::abort();
  // Bytes 6 and 7 are the minor version, which the check value (its frame
  // and value, of another kind in 1.0) covers too.
  const size_t in_check = 6 + (version_1_0(bytes) ? 32 : 8), out_check = 6 + 8;
  const uint8_t *in = bytes.data(), *out = written.value->data();
  const size_t in_size = bytes.size(), out_size = written.value->size();
  if (in_size - in_check != out_size - out_check) std::abort();
  const bool same_minor = in[6] == out[6] && in[7] == out[7];
  if (!std::equal(in, in + 6, out) || !std::equal(in + 8, in + (same_minor ? in_size : in_size - in_check), out + 8))
    std::abort();
  result<std::span<const uint8_t>> part = sealed_part(bytes);
  result<std::vector<uint8_t>> covered = sealed_bytes(*read.value);
  if (!part || !covered || !std::equal(part.value->begin(), part.value->end(), covered.value->begin(), covered.value->end()))
    std::abort();
  result<signature_record> again = read_signature(*written.value);
  if (!again || !(*again.value == *read.value)) std::abort();
  result<std::vector<uint8_t>> decoded = from_signature_text(to_signature_text(bytes));
  if (!decoded || !std::equal(decoded.value->begin(), decoded.value->end(), bytes.begin(), bytes.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  check_reading({data, size});
  std::vector<uint8_t> checked(data, data + size);
  if (version_1_0(checked) && size >= 32) {
    if (EVP_Digest(checked.data(), size - 32, checked.data() + size - 32, nullptr, EVP_sha256(), nullptr) != 1)
      std::abort();
    check_reading(checked);
  } else if (!version_1_0(checked) && size >= 8) {
    const XXH64_hash_t h = XXH3_64bits(checked.data(), size - 8);
    for (int i = 0; i < 8; ++i) checked[size - 8 + i] = uint8_t(h >> (8 * i));
    check_reading(checked);
  }
  return 0;
}
