// The signature text: the stored bytes in base64 by OpenSSL's codec. The
// decoder takes only the exact form the encoder writes (standard alphabet,
// '=' padding, one line), so one signature has one text.
#include <openssl/evp.h>

#include <algorithm>
#include <new>

#include "signature_data.h"

namespace quillmere::sigdata {
namespace {

bool is_base64_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

constexpr size_t max_text_chars = (max_record_bytes + 2) / 3 * 4;

}  // namespace

std::string to_signature_text(std::span<const uint8_t> bytes) {
  // EVP_EncodeBlock counts in int: pieces of a multiple of 3 bytes encode
  // to texts that simply follow one another.
  constexpr size_t piece = 3 << 20;
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');  // EVP_EncodeBlock ends with a NUL
  size_t out = 0;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    out += size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data() + out), bytes.data() + at, int(n)));
  }
  text.resize(out);
  return text;
}

result<std::vector<uint8_t>> from_signature_text(std::string_view text) {
  using failure = result<std::vector<uint8_t>>;
  if (text.size() > max_text_chars)
    return failure::failure("signature text of " + std::to_string(text.size()) + " characters, more than " +
                            std::to_string(max_text_chars));
  if (text.size() % 4 != 0)
    return failure::failure("signature text of " + std::to_string(text.size()) +
                            " characters is not base64: its length is not a multiple of 4");
  // EVP_DecodeBlock skips spaces at either end and cannot say how much
  // padding there was: both are checked here, the decoding is OpenSSL's.
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  for (size_t i = 0; i < text.size() - padding; ++i)
    if (!is_base64_letter(text[i]))
      return failure::failure("signature text is not base64: character " + std::to_string(i) +
                              " is not of the base64 alphabet");
  try {
    std::vector<uint8_t> bytes(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    if (n < 0 || size_t(n) != bytes.size()) return failure::failure("signature text is not base64");
    bytes.resize(bytes.size() - padding);
    // Bits that padding drops must be zero, else two texts would give the same bytes.
    if (!text.empty() && to_signature_text(bytes) != text)
      return failure::failure("signature text is not base64: nonzero bits before its padding");
    return {std::move(bytes), {}};
  } catch (const std::bad_alloc &) {
    return failure::failure("out of memory");
  }
}

}  // namespace quillmere::sigdata
