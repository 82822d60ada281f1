// The digests' type numbers and the packing of bytes into a BSTR: what both
// the OpenSSL digests (digest.cpp) and the Windows build's BCrypt ones share.
#include "digest.h"

#include "quillmere/com/hash.h"
#include "quillmere/com/key.h"

namespace quillmere::components {

using namespace QmSigCOMLib;

// Checks and maps type numbers and carries raw bytes in a BSTR and back. The range check relies on
// "none" and SHA-512 being the ends of an unbroken numbering, so a type added outside them needs a
// change here as well as in the switches.
bool is_hash_type(LONG hash_type) { return hash_type >= HashType_None && hash_type <= HashType_SHA512; }

std::optional<LONG> hash_type_of_key(LONG key_type) {
  switch (key_type) {
    case KeyType_None: return HashType_None;
    case KeyType_MD5: return HashType_MD5;
    case KeyType_SHA1: return HashType_SHA1;
    case KeyType_SHA224: return HashType_SHA224;
    case KeyType_SHA256: return HashType_SHA256;
    case KeyType_SHA384: return HashType_SHA384;
    case KeyType_SHA512: return HashType_SHA512;
    default: return std::nullopt;
  }
}

BSTR pack_bytes(std::span<const unsigned char> bytes) {
  // Rounded up: the five bytes 01 02 03 04 05 take three units, 0x0201, 0x0403 and 0x0005.
  const UINT units = static_cast<UINT>((bytes.size() + 1) / 2);
  BSTR packed = SysAllocStringLen(nullptr, units);
  if (!packed) return nullptr;
  for (UINT i = 0; i < units; ++i) {
    const unsigned low = bytes[2 * i];
    const unsigned high = 2 * i + 1 < bytes.size() ? bytes[2 * i + 1] : 0;
    packed[i] = static_cast<OLECHAR>(low | (high << 8));
  }
  return packed;
}

// The length comes from the BSTR's own count, so zero units inside the data survive, and a null
// BSTR gives no bytes. Five bytes packed come back as six, so a caller that needs the exact length
// must cut the result itself.
std::vector<unsigned char> unpack_bytes(BSTR packed) {
  std::vector<unsigned char> bytes;
  const UINT units = SysStringLen(packed);
  bytes.reserve(2 * size_t(units));
  for (UINT i = 0; i < units; ++i) {
    bytes.push_back(static_cast<unsigned char>(packed[i] & 0xFF));
    bytes.push_back(static_cast<unsigned char>(packed[i] >> 8));
  }
  return bytes;
}

}  // namespace quillmere::components
