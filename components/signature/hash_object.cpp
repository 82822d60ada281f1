// The Hash class: collects the bytes of each value added (value_bytes.h)
// and answers the digest of all of them for the current type, so the type
// may be chosen before or after the data. A new Hash computes SHA-256.
// Adding copies a value's bytes once, into a chunk of their own (small
// values share one), and digesting waits until the digest is read.
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "../common/automation_object.h"
#include "../common/decimal.h"
#include "classes.h"
#include "digest.h"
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
    *type = type_;
    return S_OK;
  }

  STDMETHODIMP put_Type(LONG type) override {
    if (!is_hash_type(type))
      return fail(E_INVALIDARG, IID_IHash, u"put_Type: " + decimal(type) + u" is not a hash type (0 to 6)");
    type_ = type;
    return S_OK;
  }

  STDMETHODIMP get_Hash(BSTR *digest) override {
    if (!digest) return fail(E_POINTER, IID_IHash, u"get_Hash: the out pointer is null");
    *digest = nullptr;
    std::optional<std::vector<unsigned char>> bytes;
    try {
      bytes = digest_of(type_, data_);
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
    data_.clear();
    data_.shrink_to_fit();
    return S_OK;
  }

 private:
  static constexpr size_t small_chunk = 64 * 1024;

  HRESULT append(const VARIANT &value) {
    std::vector<unsigned char> chunk;
    const HRESULT hr = append_value_bytes(value, chunk);
    if (FAILED(hr) || chunk.empty()) return hr;
    if (chunk.size() < small_chunk && !data_.empty() && data_.back().size() < small_chunk)
      data_.back().insert(data_.back().end(), chunk.begin(), chunk.end());
    else
      data_.push_back(std::move(chunk));
    return hr;
  }

  LONG type_ = HashType_SHA256;
  byte_chunks data_;
};

}  // namespace

HRESULT create_hash(REFIID iid, void **out) { return hash_object::create(iid, out); }

}  // namespace quillmere::components::signature
