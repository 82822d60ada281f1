// The InputObj class: the text of a wizard input field, its length limits
// and the protection of what it hands out. The pad types into it through
// the private named property "_Typed"; readers get the text, or its UTF-8
// bytes (Data), sealed with AES-GCM once encryption is on. The key and the
// text live in wiping buffers (input_sealing.h) and are never given out.
// Its state is guarded by the object's lock (guarded_state.h).
#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "../common/automation_object.h"
#include "../common/decimal.h"
#include "../common/guarded_state.h"
#include "../common/utf8.h"
#include "classes.h"
#include "input_sealing.h"
#include "quillmere/com/input_obj.h"

namespace quillmere::components::wizard {

using namespace QmWizCOMLib;

namespace {

enum : LONG { encryption_none = 0, encryption_aes_gcm = 1 };

struct input_state {
  SHORT min_length = 0;  // <= 0: no minimum
  SHORT max_length = 0;  // <= 0: no limit but typed_text::max_characters
  typed_text text;
  LONG encryption = encryption_none;
  wiped_bytes key;
};

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The bytes of a one-dimensional VT_ARRAY | VT_UI1 (also by reference);
// nullopt for anything else.
std::optional<std::vector<unsigned char>> bytes_of(const VARIANT &value) {
  const VARTYPE vt = V_VT(&value);
  if ((vt & ~VT_BYREF) != (VT_ARRAY | VT_UI1)) return std::nullopt;
  SAFEARRAY *array = (vt & VT_BYREF) ? (V_ARRAYREF(&value) ? *V_ARRAYREF(&value) : nullptr) : V_ARRAY(&value);
  if (!array) return std::vector<unsigned char>();
  if (SafeArrayGetDim(array) != 1) return std::nullopt;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return std::nullopt;
  std::vector<unsigned char> out(upper >= lower ? static_cast<size_t>(upper - lower) + 1 : 0);
  if (out.empty()) return out;
  void *data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return std::nullopt;
  std::copy_n(static_cast<const unsigned char *>(data), out.size(), out.data());
  SafeArrayUnaccessData(array);
  return out;
}

bool holds_no_value(const VARIANT &value) {
  const VARTYPE vt = V_VT(&value);
  return vt == VT_EMPTY || vt == VT_NULL || (vt == VT_ERROR && V_ERROR(&value) == DISP_E_PARAMNOTFOUND);
}

class input_obj final : public automation_object<input_obj, IInputObj> {
 public:
  static constexpr std::u16string_view source = u"QmWiz.InputObj";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::property<&IInputObj::get_MinLength, &IInputObj::put_MinLength>(u"MinLength", 1),
        dispatch::property<&IInputObj::get_MaxLength, &IInputObj::put_MaxLength>(u"MaxLength", 3),
        dispatch::method<&IInputObj::get_Text>(u"Text", 5),
        dispatch::method<&IInputObj::get_Data>(u"Data", 6),
        dispatch::method<&IInputObj::get_EncryptionType>(u"EncryptionType", 7),
        dispatch::method<&IInputObj::Clear>(u"Clear", 8),
        dispatch::method<&IInputObj::SetEncryption>(u"SetEncryption", 9),
        dispatch::method<&IInputObj::GetProperty>(u"GetProperty", 10),
        dispatch::method<&IInputObj::SetProperty, VT_BOOL>(u"SetProperty", 11),
    };
    return table;
  }

  // IInputObj
  // Lengths are stored as given; a negative or 0 one sets no limit.
  STDMETHODIMP get_MinLength(SHORT *length) override {
    return read_setting(state_, &input_state::min_length, length, IID_IInputObj, u"get_MinLength");
  }
  STDMETHODIMP put_MinLength(SHORT length) override { return write_setting(state_, &input_state::min_length, length); }
  STDMETHODIMP get_MaxLength(SHORT *length) override {
    return read_setting(state_, &input_state::max_length, length, IID_IInputObj, u"get_MaxLength");
  }
  STDMETHODIMP put_MaxLength(SHORT length) override { return write_setting(state_, &input_state::max_length, length); }

  // A null BSTR when nothing is typed; never the text of an encrypted field.
  STDMETHODIMP get_Text(BSTR *text) override {
    if (!text) return fail(E_POINTER, IID_IInputObj, u"get_Text: the out pointer is null");
    *text = nullptr;
    const auto state = state_.lock();
    if (state->encryption != encryption_none)
      return fail(E_ACCESSDENIED, IID_IInputObj, u"Text: the input is encrypted; read Data");
    if (const HRESULT hr = refuse_short(*state, u"Text"); FAILED(hr)) return hr;
    if (state->text.empty()) return S_OK;
    const std::u16string_view units = state->text.units();
    *text = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(units.data()), static_cast<UINT>(units.size()));
    return *text ? S_OK : fail(E_OUTOFMEMORY, IID_IInputObj, u"Text: out of memory");
  }

  // VT_EMPTY when nothing is typed; else the text's UTF-8 bytes, sealed
  // when encryption is on.
  STDMETHODIMP get_Data(VARIANT *data) override {
    if (!data) return fail(E_POINTER, IID_IInputObj, u"get_Data: the out pointer is null");
    VariantInit(data);
    try {
      return read_data(data);
    } catch (const std::bad_alloc &) {
      return fail(E_OUTOFMEMORY, IID_IInputObj, u"Data: out of memory");
    }
  }

  STDMETHODIMP get_EncryptionType(LONG *type) override {
    return read_setting(state_, &input_state::encryption, type, IID_IInputObj, u"get_EncryptionType");
  }

  // Empties the text; the limits and the encryption stay.
  STDMETHODIMP Clear() override {
    state_.lock()->text.clear();
    return S_OK;
  }

  // 0 with no key (VT_EMPTY, or an empty array) turns encryption off and
  // drops the key; 1 with a key of 16, 24 or 32 bytes turns AES-GCM on. A
  // refused call changes nothing.
  STDMETHODIMP SetEncryption(LONG type, VARIANT value) override {
    try {
      return set_encryption(type, dispatch::unwrap(value));
    } catch (const std::bad_alloc &) {
      return fail(E_OUTOFMEMORY, IID_IInputObj, u"SetEncryption: out of memory");
    }
  }

  // "MinLength", "MaxLength" (VT_I2) and "EncryptionType" (VT_I4, read
  // only); "_Typed" is written only.
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override {
    if (!value) return fail(E_POINTER, IID_IInputObj, u"GetProperty: the out pointer is null");
    VariantInit(value);
    const auto state = state_.lock();
    if (is_name(name, u"MinLength") || is_name(name, u"MaxLength")) {
      V_VT(value) = VT_I2;
      V_I2(value) = is_name(name, u"MinLength") ? state->min_length : state->max_length;
    } else if (is_name(name, u"EncryptionType")) {
      V_VT(value) = VT_I4;
      V_I4(value) = state->encryption;
    } else if (is_name(name, u"_Typed")) {
      return fail(DISP_E_MEMBERNOTFOUND, IID_IInputObj, u"GetProperty: the property \"_Typed\" cannot be read");
    } else {
      return fail(DISP_E_UNKNOWNNAME, IID_IInputObj, u"GetProperty: no property \"" + text_of(name) + u"\"");
    }
    return S_OK;
  }

  // "_Typed" types its characters ("\b" deletes the last one) and answers
  // done only when every character was taken; the lengths take a 16-bit
  // number.
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override {
    if (done) *done = VARIANT_FALSE;
    const VARIANT &v = dispatch::unwrap(value);
    bool all_taken = true;
    if (is_name(name, u"MinLength") || is_name(name, u"MaxLength")) {
      const bool minimum = is_name(name, u"MinLength");
      variant length;
      if (const HRESULT hr = dispatch::coerce(v, VT_I2, *length.get()); FAILED(hr))
        return fail(hr, IID_IInputObj,
                    std::u16string(u"SetProperty: \"") + (minimum ? u"MinLength" : u"MaxLength") +
                        u"\" takes a 16-bit number");
      const auto state = state_.lock();
      (minimum ? state->min_length : state->max_length) = V_I2(length.get());
    } else if (is_name(name, u"_Typed")) {
      variant typed;
      if (!holds_no_value(v)) {
        if (const HRESULT hr = dispatch::coerce(v, VT_BSTR, *typed.get()); FAILED(hr))
          return fail(hr, IID_IInputObj, u"SetProperty: \"_Typed\" takes text");
      }
      try {
        const BSTR units = V_VT(typed.get()) == VT_BSTR ? V_BSTR(typed.get()) : nullptr;
        all_taken = type({reinterpret_cast<const char16_t *>(units), SysStringLen(units)});
      } catch (const std::bad_alloc &) {
        return fail(E_OUTOFMEMORY, IID_IInputObj, u"SetProperty: out of memory");
      }
    } else if (is_name(name, u"EncryptionType")) {
      return fail(DISP_E_MEMBERNOTFOUND, IID_IInputObj,
                  u"SetProperty: the property \"EncryptionType\" cannot be written (use SetEncryption)");
    } else {
      return fail(DISP_E_UNKNOWNNAME, IID_IInputObj, u"SetProperty: no property \"" + text_of(name) + u"\"");
    }
    if (done) *done = all_taken ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  // E_FAIL naming the operation when fewer characters are typed than the
  // minimum asks for; S_OK otherwise.
  HRESULT refuse_short(const input_state &state, std::u16string_view operation) {
    const size_t typed = state.text.characters();
    if (state.min_length <= 0 || typed >= static_cast<size_t>(state.min_length)) return S_OK;
    return fail(E_FAIL, IID_IInputObj,
                std::u16string(operation) + u": " + decimal(static_cast<long long>(typed)) +
                    (typed == 1 ? u" character" : u" characters") + u" typed, at least " + decimal(state.min_length) +
                    u" required");
  }

  HRESULT read_data(VARIANT *data) {
    std::optional<std::vector<unsigned char>> bytes;
    {
      const auto state = state_.lock();
      if (const HRESULT hr = refuse_short(*state, u"Data"); FAILED(hr)) return hr;
      if (state->text.empty()) return S_OK;
      std::string utf8 = utf8_of(state->text.units());
      const std::span<const unsigned char> plain(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size());
      if (state->encryption == encryption_aes_gcm) {
        bytes = seal_aes_gcm(state->key.view(), plain);
      } else {
        bytes.emplace(plain.begin(), plain.end());
      }
      wipe(utf8.data(), utf8.size());
    }
    if (!bytes) return fail(E_FAIL, IID_IInputObj, u"Data: the text could not be encrypted");
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes->size()));
    if (!array) return fail(E_OUTOFMEMORY, IID_IInputObj, u"Data: out of memory");
    void *target = nullptr;
    if (FAILED(SafeArrayAccessData(array, &target))) {
      SafeArrayDestroy(array);
      return fail(E_FAIL, IID_IInputObj, u"Data: the byte array could not be filled");
    }
    std::copy(bytes->begin(), bytes->end(), static_cast<unsigned char *>(target));
    SafeArrayUnaccessData(array);
    V_VT(data) = VT_ARRAY | VT_UI1;
    V_ARRAY(data) = array;
    return S_OK;
  }

  HRESULT set_encryption(LONG type, const VARIANT &value) {
    if (type == encryption_none) {
      if (!holds_no_value(value)) {
        auto key = bytes_of(value);
        const bool none = key && key->empty();
        if (key) wipe(key->data(), key->size());
        if (!none) return fail(E_INVALIDARG, IID_IInputObj, u"SetEncryption: type 0 (none) takes no key");
      }
      const auto state = state_.lock();
      state->encryption = encryption_none;
      state->key.clear();
      return S_OK;
    }
    if (type != encryption_aes_gcm)
      return fail(E_INVALIDARG, IID_IInputObj,
                  u"SetEncryption: " + decimal(type) + u" is not an encryption type (0 none, 1 AES-GCM)");
    auto key = bytes_of(value);
    if (!key)
      return fail(E_INVALIDARG, IID_IInputObj,
                  u"SetEncryption: an AES-GCM key is a byte array, not VARIANT type " + decimal(V_VT(&value)));
    const size_t length = key->size();
    if (!is_aes_gcm_key_length(length)) {
      wipe(key->data(), key->size());
      return fail(E_INVALIDARG, IID_IInputObj,
                  u"SetEncryption: an AES-GCM key has 16, 24 or 32 bytes, not " + decimal(static_cast<long long>(length)));
    }
    {
      const auto state = state_.lock();
      state->key.assign(*key);
      state->encryption = encryption_aes_gcm;
    }
    wipe(key->data(), key->size());
    return S_OK;
  }

  // Types the characters of `typed` in order; false when one was refused
  // (past the field's limit, or a "\b" with nothing to delete).
  bool type(std::u16string_view typed) {
    const auto state = state_.lock();
    const size_t limit = state->max_length > 0 ? static_cast<size_t>(state->max_length) : typed_text::max_characters;
    bool all_taken = true;
    for (size_t i = 0; i < typed.size();) {
      const size_t n = is_high_surrogate(typed[i]) && i + 1 < typed.size() && is_low_surrogate(typed[i + 1]) ? 2 : 1;
      const std::u16string_view character = typed.substr(i, n);
      i += n;
      if (character == u"\b") {
        all_taken = state->text.remove_last() && all_taken;
      } else if (state->text.characters() >= limit) {
        all_taken = false;
      } else {
        state->text.append(character);
      }
    }
    return all_taken;
  }

  guarded_state<input_state> state_;
};

}  // namespace

HRESULT create_input_obj(REFIID iid, void **out) { return input_obj::create(iid, out); }

}  // namespace quillmere::components::wizard
