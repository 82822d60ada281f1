// The Hash class: collects the bytes of each value added (value_bytes.h)
// and answers the digest of all of them for the current type, so the type
// may be chosen before or after the data. A new Hash computes SHA-256.
// Adding copies a value's bytes once, onto the end of one buffer that is
// kept (up to a limit) across Clear, and digesting waits until the digest is
// read. Its state is guarded by the object's lock (guarded_state.h), so any
// threading model its registration names is safe.
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "../common/automation_object.h"
#include "../common/decimal.h"
#include "../common/guarded_state.h"
#include "classes.h"
#include "../binding/digest.h"
#include "quillmere/com/hash.h"
#include "value_bytes.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

class hash_object final : public automation_object<hash_object, IHash> {
 public:
  static constexpr std::u16string_view source = u"QmSig.Hash";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::property<&IHash::get_Type, &IHash::put_Type>(u"Type", 1),
        dispatch::method<&IHash::get_Hash>(u"Hash", 3),
        dispatch::method<&IHash::Add>(u"Add", 4),
        dispatch::method<&IHash::Clear>(u"Clear", 5),
    };
    return table;
  }

  STDMETHODIMP get_Type(LONG *type) override {
    if (!type) return fail(E_POINTER, IID_IHash, u"get_Type: the out pointer is null");
    *type = state_.lock()->type;
    return S_OK;
  }

  STDMETHODIMP put_Type(LONG type) override {
    if (!is_hash_type(type))
      return fail(E_INVALIDARG, IID_IHash, u"put_Type: " + decimal(type) + u" is not a hash type (0 to 6)");
    state_.lock()->type = type;
    return S_OK;
  }

  STDMETHODIMP get_Hash(BSTR *digest) override {
    if (!digest) return fail(E_POINTER, IID_IHash, u"get_Hash: the out pointer is null");
    *digest = nullptr;
    std::optional<std::vector<unsigned char>> bytes;
    try {
      const auto state = state_.lock();
      bytes = digest_of(state->type, state->data);
    } catch (const std::bad_alloc &) {
      return fail(E_OUTOFMEMORY, IID_IHash, u"get_Hash: out of memory");
    }
    if (!bytes) return fail(E_FAIL, IID_IHash, u"get_Hash: the digest could not be computed");
    *digest = pack_bytes(*bytes);
    return *digest ? S_OK : fail(E_OUTOFMEMORY, IID_IHash, u"get_Hash: out of memory");
  }

  STDMETHODIMP Add(VARIANT value) override {
    HRESULT hr;
    try {
      hr = append(value);
    } catch (const std::bad_alloc &) {
      hr = E_OUTOFMEMORY;
    }
    if (hr == DISP_E_TYPEMISMATCH)
      return fail(hr, IID_IHash, u"Add: a value of VARIANT type " + decimal(V_VT(&value)) + u" cannot be hashed");
    if (hr == E_OUTOFMEMORY) return fail(hr, IID_IHash, u"Add: out of memory");
    if (FAILED(hr)) return fail(hr, IID_IHash, u"Add: the value could not be read");
    return S_OK;
  }

  STDMETHODIMP Clear() override {
    const auto state = state_.lock();
    state->data.clear();
    // A hash used again and again keeps its buffer; a large one is given back.
    if (state->data.capacity() > kept_capacity) state->data.shrink_to_fit();
    return S_OK;
  }

 private:
  static constexpr size_t kept_capacity = 16 * 1024 * 1024;

  // On failure the buffer is left as it was.
  HRESULT append(const VARIANT &value) { return append_value_bytes(value, state_.lock()->data); }

  struct state {
    LONG type = HashType_SHA256;
    std::vector<unsigned char> data;
  };
  guarded_state<state> state_;
};

}  // namespace

HRESULT create_hash(REFIID iid, void **out) { return hash_object::create(iid, out); }

}  // namespace quillmere::components::signature
