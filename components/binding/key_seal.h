// What the library's classes ask of a Key of this library inside one
// apartment: a seal (an HMAC) made with its material, which is never handed
// out. No proxy exists for it, so a Key reached through another apartment
// does not answer it.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <vector>

namespace quillmere::components {

DEFINE_GUID(IID_IQmKeySeal, 0x581A63BD, 0xEF89, 0x457A, 0x8A, 0x15, 0x49, 0xE8, 0xFB, 0xBC, 0x5B, 0x0B);

struct IQmKeySeal : public IUnknown {
  // The HMAC of the bytes with the key's material over its type's digest,
  // and that digest's hash type; E_INVALIDARG for a key without material.
  virtual HRESULT STDMETHODCALLTYPE Seal(const unsigned char *data, size_t size, std::vector<unsigned char> *mac,
                                         LONG *hash_type) = 0;
};

}  // namespace quillmere::components
