// The digests and HMACs with OpenSSL; digest_values.cpp holds what needs no
// cryptography.
#include "digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

#include "quillmere/com/hash.h"
#include "quillmere/com/key.h"

namespace quillmere::components {

using namespace QmSigCOMLib;

namespace {

// Turns a hash type into OpenSSL's algorithm, with null for "none" and for unknown numbers alike.
// The functions below each give that null their own meaning: digest_of returns the input, hmac_of
// refuses, digest_length answers 0. None of them reports an unknown number, so a caller that must
// tell it from "none" has to check with is_hash_type first.
const EVP_MD *algorithm(LONG hash_type) {
  switch (hash_type) {
    case HashType_MD5: return EVP_md5();
    case HashType_SHA1: return EVP_sha1();
    case HashType_SHA224: return EVP_sha224();
    case HashType_SHA256: return EVP_sha256();
    case HashType_SHA384: return EVP_sha384();
    case HashType_SHA512: return EVP_sha512();
    default: return nullptr;
  }
}

}  // namespace

std::optional<std::vector<unsigned char>> digest_of(LONG hash_type, std::span<const unsigned char> data) {
  const EVP_MD *md = algorithm(hash_type);
  if (!md) return std::vector<unsigned char>(data.begin(), data.end());
  // Owned by the pointer, so that each early return below frees the context.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || !EVP_DigestInit_ex(context.get(), md, nullptr)) return std::nullopt;
  if (!EVP_DigestUpdate(context.get(), data.data(), data.size())) return std::nullopt;
  // Room for the largest digest; length then says how much was filled, for example 32 bytes for
  // SHA-256.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_DigestFinal_ex(context.get(), digest, &length)) return std::nullopt;
  return std::vector<unsigned char>(digest, digest + length);
}

std::optional<std::vector<unsigned char>> hmac_of(LONG hash_type, std::span<const unsigned char> key,
                                                  std::span<const unsigned char> data) {
  const EVP_MD *md = algorithm(hash_type);
  // An empty optional here covers both a refusal and a libcrypto failure; the caller cannot tell
  // them apart.
  if (!md || key.empty()) return std::nullopt;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(md, key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac, &length)) return std::nullopt;
  return std::vector<unsigned char>(mac, mac + length);
}

size_t digest_length(LONG hash_type) {
  const EVP_MD *md = algorithm(hash_type);
  return md ? static_cast<size_t>(EVP_MD_get_size(md)) : 0;
}

}  // namespace quillmere::components
