// Binding and sealing a signature record through the Hash's and the Key's
// own interfaces, within the caller's apartment.
#include "record_binding.h"

#include <utility>
#include <vector>

#include "../common/bstr.h"
#include "../common/com_ptr.h"
#include "../common/dispatch.h"
#include "../common/utf8.h"
#include "digest.h"
#include "key_seal.h"
#include "quillmere/com/hash.h"

namespace quillmere::components {

using namespace QmSigCOMLib;

namespace {

// Decides whether an argument counts as not given, which both functions below treat as success
// without a change. Otherwise each asks the object for its interface, gets its result and writes
// one field of the record as its last step, so a failure on the way leaves the record untouched.
bool is_nothing(const VARIANT &v) {
  return V_VT(&v) == VT_EMPTY || V_VT(&v) == VT_NULL ||
         (V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND) || (V_VT(&v) == VT_DISPATCH && !V_DISPATCH(&v));
}

}  // namespace

binding_outcome bind_to_hash(const VARIANT &value, sigdata::signature_record &record) {
  const VARIANT &v = dispatch::unwrap(value);
  if (is_nothing(v)) return {};
  com_ptr<IHash> hash;
  // The type is tested first because V_DISPATCH is meaningful only for VT_DISPATCH; is_nothing has
  // already taken out the null object.
  if (V_VT(&v) != VT_DISPATCH || FAILED(V_DISPATCH(&v)->QueryInterface(IID_IHash, hash.put_void())))
    return {DISP_E_TYPEMISMATCH, u"the hash must be a Hash object"};
  LONG type = 0;
  if (HRESULT hr = hash->get_Type(&type); FAILED(hr)) return {hr, {}};
  bstr packed;
  if (HRESULT hr = hash->get_Hash(packed.put()); FAILED(hr)) return {hr, {}};
  std::vector<uint8_t> digest = unpack_bytes(packed.get());
  // Cuts what exceeds the type's digest: 34 bytes under SHA-256 become 32. For "none" the length
  // is 0 and a cut would empty the vector, so those bytes stay as they came and only the limit
  // below applies.
  if (digest.size() > digest_length(type) && digest_length(type)) digest.resize(digest_length(type));
  if (digest.empty() || digest.size() > sigdata::max_digest_bytes)
    return {E_INVALIDARG, u"the hash's type gives no digest to bind"};
  record.digest = sigdata::bound_digest{static_cast<uint32_t>(type), std::move(digest)};
  return {};
}

binding_outcome seal_with_key(const VARIANT &value, sigdata::signature_record &record) {
  const VARIANT &v = dispatch::unwrap(value);
  if (is_nothing(v)) return {};
  com_ptr<IQmKeySeal> sealer;
  if (V_VT(&v) != VT_DISPATCH || FAILED(V_DISPATCH(&v)->QueryInterface(IID_IQmKeySeal, sealer.put_void())))
    return {DISP_E_TYPEMISMATCH, u"the key must be a Key object of this library"};
  // The bytes are taken from the record as it stands now, including a digest bound earlier if the
  // format seals it; a later change to what they cover would no longer match the seal.
  auto covered = sigdata::sealed_bytes(record);
  if (!covered) return {E_INVALIDARG, utf16_of(covered.error)};
  std::vector<unsigned char> mac;
  LONG type = 0;
  if (FAILED(sealer->Seal(covered.value->data(), covered.value->size(), &mac, &type)))
    return {E_INVALIDARG, u"the key has no material to seal with"};
  // The type comes from the Seal call that made the HMAC, so the two stored values belong
  // together.
  record.seal = sigdata::record_seal{static_cast<uint32_t>(type), {mac.begin(), mac.end()}};
  return {};
}

}  // namespace quillmere::components
