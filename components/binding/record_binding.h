// What a captured signature record gets from the objects its capture is
// given, for every library that captures: the binding to a Hash (the digest
// of its data at that moment) and the seal made with a Key of the signature
// library (an HMAC over what the signature data format seals, made inside
// the Key). The caller reports a failure for its own class.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>

#include "signature_data.h"

namespace quillmere::components {

struct binding_outcome {
  HRESULT hr = S_OK;
  // The failure's description for the caller's error object; empty when hr
  // comes from the Hash itself, with its own error object.
  std::u16string what;
  explicit operator bool() const { return SUCCEEDED(hr); }
};

// Nothing given (VT_EMPTY, VT_NULL, an omitted argument, a null object)
// leaves the record as it is. Both take the VARIANT as a caller passes it.
binding_outcome bind_to_hash(const VARIANT &hash, sigdata::signature_record &record);
// Last, once nothing else in the record changes.
binding_outcome seal_with_key(const VARIANT &key, sigdata::signature_record &record);

}  // namespace quillmere::components
