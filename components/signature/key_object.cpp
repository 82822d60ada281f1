// The Key class: a key type and its material. Set with the material
// omitted makes fresh random material as long as the type's digest (none
// for the type "none"); given material (a byte array or a text, by the
// rules of value_bytes.h) is taken as it is. Its state is guarded by the
// object's lock (guarded_state.h).
#include <openssl/rand.h>

#include <new>
#include <vector>

#include "../common/automation_object.h"
#include "../common/decimal.h"
#include "../common/guarded_state.h"
#include "classes.h"
#include "../binding/digest.h"
#include "../binding/key_seal.h"
#include "quillmere/com/hash.h"
#include "quillmere/com/key.h"
#include "value_bytes.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

// The by-reference flag is masked off before comparing, so VT_BYREF | VT_BSTR passes just as
// VT_BSTR does. An array of any element type other than VT_UI1 is refused, even one holding
// numbers that would fit in bytes.
bool is_material(const VARIANT &v) {
  const VARIANT &value = dispatch::unwrap(v);
  const VARTYPE vt = V_VT(&value) & ~VT_BYREF;
  return vt == VT_BSTR || vt == (VT_ARRAY | VT_UI1);
}

// Both bases bring their own IUnknown methods, so the three overrides below settle them once: a
// pointer to either interface counts references on the same object.
class key_object final : public automation_object<key_object, IKey>, public IQmKeySeal {
 public:
  using base = automation_object<key_object, IKey>;
  static constexpr std::u16string_view source = u"QmSig.Key";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::method<&IKey::get_Type>(u"Type", 1),
        dispatch::method<&IKey::Set>(u"Set", 2),
    };
    return table;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // A null out pointer skips this branch and is left to the base, as is any other interface.
    if (out && iid == IID_IQmKeySeal) {
      *out = static_cast<IQmKeySeal *>(this);
      AddRef();
      return S_OK;
    }
    return base::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return base::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return base::Release(); }

  HRESULT STDMETHODCALLTYPE Seal(const unsigned char *data, size_t size, std::vector<unsigned char> *mac,
                                 LONG *hash_type) override {
    // Null data is accepted when size is 0, so an empty message can be sealed.
    if (!mac || !hash_type || (!data && size)) return E_POINTER;
    // The lock is held through the HMAC, so a concurrent Set cannot pair one key's type with
    // another's material.
    const auto state = state_.lock();
    const auto type = hash_type_of_key(state->type);
    // A new key, or one set to type none, holds no material and is refused here before any HMAC is
    // tried.
    if (!type || state->material.empty()) return E_INVALIDARG;
    auto sealed = hmac_of(*type, state->material, {data, size});
    // The out parameters are written only after this check, so a failed seal leaves the caller's
    // values as they were.
    if (!sealed) return E_FAIL;
    *mac = std::move(*sealed);
    *hash_type = *type;
    return S_OK;
  }

  STDMETHODIMP get_Type(LONG *type) override {
    if (!type) return fail(E_POINTER, IID_IKey, u"get_Type: the out pointer is null");
    *type = state_.lock()->type;
    return S_OK;
  }

  STDMETHODIMP Set(LONG type, VARIANT material) override {
    // The vectors and message strings in set can throw; catching bad_alloc here turns it into an
    // HRESULT instead of letting it cross the COM call.
    try {
      return set(type, material);
    } catch (const std::bad_alloc &) {
      return fail(E_OUTOFMEMORY, IID_IKey, u"Set: out of memory");
    }
  }

 private:
  // Builds the new material in a local buffer and touches the state only at the end, so any
  // failure leaves the previous key in place.
  HRESULT set(LONG type, const VARIANT &material) {
    const auto hash_type = hash_type_of_key(type);
    if (!hash_type)
      return fail(E_INVALIDARG, IID_IKey, u"Set: " + decimal(type) + u" is not a key type (0, 1, 3 to 7)");
    std::vector<unsigned char> bytes;
    // An explicit VT_EMPTY counts as omitted, so it asks for random material and is not reported
    // as a wrong type.
    if (is_omitted(material) || V_VT(&material) == VT_EMPTY) {
      // For SHA-256 this is 32 bytes. For type none it is 0, so RAND_bytes is skipped and the key
      // is stored without material, which also discards an earlier key.
      bytes.resize(digest_length(*hash_type));
      if (!bytes.empty() && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return fail(E_FAIL, IID_IKey, u"Set: no random key material could be made");
    } else {
      // This test precedes the one for type none, so a number passed with type 0 gives
      // DISP_E_TYPEMISMATCH, while a text gives E_INVALIDARG.
      if (!is_material(material))
        return fail(DISP_E_TYPEMISMATCH, IID_IKey, u"Set: key material must be a byte array or a text, not VARIANT type " +
                                                       decimal(V_VT(&material)));
      if (*hash_type == HashType_None)
        return fail(E_INVALIDARG, IID_IKey, u"Set: a key of type 0 (none) takes no material");
      if (const HRESULT hr = append_value_bytes(material, bytes); FAILED(hr))
        return fail(hr, IID_IKey, u"Set: the key material could not be read");
      // An empty text or array is an error here, since Seal would later refuse the key anyway.
      if (bytes.empty()) return fail(E_INVALIDARG, IID_IKey, u"Set: the key material is empty");
    }
    // Type and material change under one lock, taken only now so that random generation and
    // reading the value do not hold up other callers.
    const auto state = state_.lock();
    state->type = type;
    state->material = std::move(bytes);
    return S_OK;
  }

  struct state {
    LONG type = KeyType_None;
    std::vector<unsigned char> material;
  };
  guarded_state<state> state_;
};

}  // namespace

HRESULT create_key(REFIID iid, void **out) { return key_object::create(iid, out); }

}  // namespace quillmere::components::signature
