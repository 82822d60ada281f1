// The digests of the hash types and the key types, computed with OpenSSL's
// libcrypto.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <optional>
#include <span>
#include <vector>

namespace quillmere::components {

bool is_hash_type(LONG hash_type);
// The hash type that a key type names; none for a number that is no key type.
std::optional<LONG> hash_type_of_key(LONG key_type);

// The digest of the bytes; for the type "none" the bytes themselves.
// Nothing when libcrypto fails.
std::optional<std::vector<unsigned char>> digest_of(LONG hash_type, std::span<const unsigned char> data);
// The HMAC of the bytes with the key, over the hash type's digest; nothing
// for the type "none", an empty key, or when libcrypto fails.
std::optional<std::vector<unsigned char>> hmac_of(LONG hash_type, std::span<const unsigned char> key,
                                                  std::span<const unsigned char> data);
// The length of a digest of the type (0 for "none").
size_t digest_length(LONG hash_type);

// A new BSTR carrying bytes two per 16-bit unit, low byte first; an odd
// length leaves the last unit's high byte 0. Null when out of memory.
BSTR pack_bytes(std::span<const unsigned char> bytes);
// The bytes a packed BSTR carries, two per unit (an odd length's 0 pad kept).
std::vector<unsigned char> unpack_bytes(BSTR packed);

}  // namespace quillmere::components
