// The digests and HMACs of the Windows build, with Windows' own BCrypt in
// place of OpenSSL (which Debian has not built for MinGW-w64). BCrypt has no
// SHA-224: that one digest fails here.
#include "digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <memory>

#include "quillmere/com/hash.h"

namespace quillmere::components {

using namespace QmSigCOMLib;

namespace {

// BCrypt handles are void pointers, so a unique_ptr to void with this deleter can hold one and
// close it on each early return.
struct algorithm_close {
  void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct hash_destroy {
  void operator()(BCRYPT_HASH_HANDLE h) const { BCryptDestroyHash(h); }
};
using algorithm_ptr = std::unique_ptr<void, algorithm_close>;
using hash_ptr = std::unique_ptr<void, hash_destroy>;

LPCWSTR algorithm_id(LONG hash_type) {
  switch (hash_type) {
    case HashType_MD5: return BCRYPT_MD5_ALGORITHM;
    case HashType_SHA1: return BCRYPT_SHA1_ALGORITHM;
    case HashType_SHA256: return BCRYPT_SHA256_ALGORITHM;
    case HashType_SHA384: return BCRYPT_SHA384_ALGORITHM;
    case HashType_SHA512: return BCRYPT_SHA512_ALGORITHM;
    default: return nullptr;  // SHA-224 included
  }
}

// One digest or (with a key) HMAC of the data.
std::optional<std::vector<unsigned char>> run(LPCWSTR id, std::span<const unsigned char> key,
                                              std::span<const unsigned char> data) {
  BCRYPT_ALG_HANDLE opened = nullptr;
  // HMAC is chosen when the provider is opened and cannot be switched on later. An empty key means
  // a plain digest.
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, id, nullptr, key.empty() ? 0 : BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    return std::nullopt;
  algorithm_ptr algorithm(opened);
  DWORD length = 0, written = 0;
  // The provider reports its own digest size in bytes, 32 for SHA-256, and BCryptFinishHash needs
  // a buffer of exactly that size.
  if (!BCRYPT_SUCCESS(BCryptGetProperty(opened, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length,
                                        &written, 0)))
    return std::nullopt;
  BCRYPT_HASH_HANDLE created = nullptr;
  // The null buffer and zero size let BCrypt allocate the hash object itself. The cast is needed
  // because the parameter is not const.
  if (!BCRYPT_SUCCESS(BCryptCreateHash(opened, &created, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                       static_cast<ULONG>(key.size()), 0)))
    return std::nullopt;
  // Declared after algorithm and so destroyed before it: the hash must go before its provider is
  // closed.
  hash_ptr hash(created);
  // BCryptHashData takes a ULONG: large data goes in pieces.
  for (size_t done = 0; done < data.size();) {
    // Pieces are at most 1 GiB, so 2.5 GiB takes three calls. Empty data skips the loop and still
    // yields the digest of an empty input.
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(data.size() - done, 1u << 30));
    if (!BCRYPT_SUCCESS(BCryptHashData(created, const_cast<PUCHAR>(data.data() + done), piece, 0))) return std::nullopt;
    done += piece;
  }
  std::vector<unsigned char> digest(length);
  if (!BCRYPT_SUCCESS(BCryptFinishHash(created, digest.data(), length, 0))) return std::nullopt;
  return digest;
}

}  // namespace

std::optional<std::vector<unsigned char>> digest_of(LONG hash_type, std::span<const unsigned char> data) {
  // No hash type means the data itself is the result, at its full length, not a failure.
  if (hash_type == HashType_None) return std::vector<unsigned char>(data.begin(), data.end());
  const LPCWSTR id = algorithm_id(hash_type);
  if (!id) return std::nullopt;
  return run(id, {}, data);
}

std::optional<std::vector<unsigned char>> hmac_of(LONG hash_type, std::span<const unsigned char> key,
                                                  std::span<const unsigned char> data) {
  const LPCWSTR id = algorithm_id(hash_type);
  // An empty key must stop here, because run would take it as a request for a plain digest and
  // return an unkeyed result. HashType_None has no algorithm id, so it fails too.
  if (!id || key.empty()) return std::nullopt;
  return run(id, key, data);
}

// Lengths are in bytes. A nonzero length does not mean the digest can be computed here: SHA-224
// gives 28, yet digest_of returns nothing for it. HashType_None gives 0 although digest_of accepts
// it.
size_t digest_length(LONG hash_type) {
  switch (hash_type) {
    case HashType_MD5: return 16;
    case HashType_SHA1: return 20;
    case HashType_SHA224: return 28;
    case HashType_SHA256: return 32;
    case HashType_SHA384: return 48;
    case HashType_SHA512: return 64;
    default: return 0;
  }
}

}  // namespace quillmere::components
