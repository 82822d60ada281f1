// The SigObj class: one signature, held as a record of the signature data
// format (components/ink/sigdata): its stored bytes and text, its ink as
// InkML, who, why, when, the capture facts and the extra data, and the check
// of the data it is bound to and of its seal. A refused write leaves the
// object as it was. Whether it was crossed out, its rendering and the
// reading of an encoded bitmap are the helpers' of crossing_out.h and
// sig_obj_render.h.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../common/automation_object.h"
#include "../common/decimal.h"
#include "../common/safearray_data.h"
#include "../common/utf8.h"
#include "../binding/digest.h"
#include "inkml.h"
#include "../binding/key_seal.h"
#include "value_bytes.h"
#include "signature_data.h"
#include "classes.h"
#include "crossing_out.h"
#include "sig_obj_render.h"
#include "quillmere/com/sigobj.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

class sig_obj final : public automation_object<sig_obj, ISigObj, ISigObj2, ISigObj3> {
 public:
  static constexpr std::u16string_view source = u"QmSig.SigObj";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::property<&ISigObj::get_SigData, &ISigObj::put_SigData>(u"SigData", 1),
        dispatch::property<&ISigObj::get_SigText, &ISigObj::put_SigText>(u"SigText", 4),
        dispatch::method<&ISigObj::get_IsCaptured, VT_BOOL>(u"IsCaptured", 5),
        dispatch::method<&ISigObj::get_Width>(u"Width", 6),
        dispatch::method<&ISigObj::get_Height>(u"Height", 7),
        dispatch::method<&ISigObj::get_Who>(u"Who", 8),
        dispatch::method<&ISigObj::get_Why>(u"Why", 9),
        dispatch::method<&ISigObj::get_When, VT_DATE>(u"When", 10),
        dispatch::method<&ISigObj::get_AdditionalData>(u"AdditionalData", 11),
        dispatch::property<&ISigObj::get_Ink, &ISigObj::put_Ink>(u"Ink", 12),
        dispatch::method<&ISigObj::Clear>(u"Clear", 14),
        dispatch::method<&ISigObj::CheckIntegrity>(u"CheckIntegrity", 15),
        dispatch::method<&ISigObj::CheckSignedData>(u"CheckSignedData", 16),
        dispatch::method<&ISigObj::Render>(u"Render", 17),
        dispatch::method<&ISigObj::RenderRect>(u"RenderRect", 18),
        dispatch::method<&ISigObj2::get_CrossedOut, VT_BOOL>(u"CrossedOut", 101),
        dispatch::property<&ISigObj2::get_ExtraData, &ISigObj2::put_ExtraData>(u"ExtraData", 102),
        dispatch::method<&ISigObj2::SetProperty, VT_BOOL>(u"SetProperty", 104),
        dispatch::method<&ISigObj2::GetProperty>(u"GetProperty", 105),
        dispatch::method<&ISigObj3::RenderBitmap>(u"RenderBitmap", 201),
        dispatch::method<&ISigObj3::ReadEncodedBitmap>(u"ReadEncodedBitmap", 203),
        dispatch::named_property<&ISigObj2::GetProperty, &ISigObj2::SetProperty>(u"hWnd", 1000),
    };
    return table;
  }

  // ISigObj
  STDMETHODIMP get_SigData(VARIANT *data) override {
    if (!data) return fail(E_POINTER, IID_ISigObj, u"get_SigData: the out pointer is null");
    VariantInit(data);
    std::string error;
    const std::shared_ptr<const std::vector<uint8_t>> bytes = stored_bytes(error);
    if (!error.empty()) return fail(E_UNEXPECTED, IID_ISigObj, u"get_SigData: " + utf16_of(error));
    if (!bytes) return S_OK;  // VT_EMPTY: no signature
    return byte_array(*bytes, data, u"get_SigData");
  }
  // Reads the array's bytes where they are.
  STDMETHODIMP put_SigData(VARIANT data) override {
    const VARIANT &v = dispatch::unwrap(data);
    if (V_VT(&v) == VT_EMPTY || V_VT(&v) == VT_NULL) return Clear();
    SAFEARRAY *array = nullptr;
    size_t count = 0;
    if (const HRESULT hr = byte_array_of(v, array, count); FAILED(hr))
      return fail(hr, IID_ISigObj, u"put_SigData: the data must be an array of bytes");
    const safearray_data bytes(array);
    if (!bytes) return fail(E_UNEXPECTED, IID_ISigObj, u"put_SigData: the array's bytes cannot be read");
    return assign({static_cast<const uint8_t *>(bytes.get()), count}, u"put_SigData");
  }
  STDMETHODIMP put_SigText(BSTR text) override {
    const std::u16string t = text_of(text);
    if (t.empty()) return Clear();
    std::string ascii;
    for (char16_t c : t) {
      if (c > 0x7F) return fail(E_INVALIDARG, IID_ISigObj, u"put_SigText: the text is not base64");
      ascii += static_cast<char>(c);
    }
    auto bytes = sigdata::from_signature_text(ascii);
    if (!bytes) return fail(E_INVALIDARG, IID_ISigObj, u"put_SigText: " + utf16_of(bytes.error));
    return assign(*bytes.value, u"put_SigText");
  }
  STDMETHODIMP get_SigText(BSTR *text) override {
    if (!text) return fail(E_POINTER, IID_ISigObj, u"get_SigText: the out pointer is null");
    *text = nullptr;
    std::string error;
    const std::shared_ptr<const std::vector<uint8_t>> bytes = stored_bytes(error);
    if (!error.empty()) return fail(E_UNEXPECTED, IID_ISigObj, u"get_SigText: " + utf16_of(error));
    if (!bytes) return S_OK;
    return new_text(utf16_of(sigdata::to_signature_text(*bytes)), text, u"get_SigText");
  }
  STDMETHODIMP get_IsCaptured(VARIANT_BOOL *captured) override {
    if (!captured) return fail(E_POINTER, IID_ISigObj, u"get_IsCaptured: the out pointer is null");
    const auto state = state_.lock();
    *captured = state->record && sigdata::holds_signature(*state->record) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_Width(LONG *width) override { return extent(width, true, u"get_Width"); }
  STDMETHODIMP get_Height(LONG *height) override { return extent(height, false, u"get_Height"); }
  STDMETHODIMP get_Who(BSTR *who) override { return record_text(who, &sigdata::signature_record::who, u"get_Who"); }
  STDMETHODIMP get_Why(BSTR *why) override { return record_text(why, &sigdata::signature_record::why, u"get_Why"); }
  STDMETHODIMP get_When(LONG which, DATE *when) override {
    if (!when) return fail(E_POINTER, IID_ISigObj, u"get_When: the out pointer is null");
    *when = 0;
    if (which != when_utc && which != when_local)
      return fail(E_INVALIDARG, IID_ISigObj, u"get_When: " + decimal(which) + u" is not a time of the signature (0 UTC, 1 local)");
    const auto state = state_.lock();
    if (!state->record || state->record->captured_at_ms == 0) return S_OK;  // 0.0: unknown
    int64_t ms = state->record->captured_at_ms;
    if (which == when_local) ms += int64_t(state->record->utc_offset_minutes) * 60'000;
    // DATE counts days from 1899-12-30; the Unix epoch is day 25569.
    *when = 25569.0 + static_cast<double>(ms) / 86'400'000.0;
    return S_OK;
  }
  STDMETHODIMP get_AdditionalData(LONG which, VARIANT *data) override {
    if (!data) return fail(E_POINTER, IID_ISigObj, u"get_AdditionalData: the out pointer is null");
    VariantInit(data);
    std::optional<sigdata::signature_record> record = state_.lock()->record;
    if (which < 0 || which > fact_last)
      return fail(E_INVALIDARG, IID_ISigObj,
                  u"get_AdditionalData: " + decimal(which) + u" is not a capture fact (0 to " + decimal(fact_last) + u")");
    if (!record) return S_OK;  // VT_EMPTY: no signature
    const sigdata::signature_record &r = *record;
    auto number = [&](LONG n) {
      V_VT(data) = VT_I4;
      V_I4(data) = n;
      return S_OK;
    };
    switch (which) {
      case fact_pad_name: return text_variant(r.pad_name, data);
      case fact_pad_serial: return text_variant(r.pad_serial, data);
      case fact_pad_resolution: return number(static_cast<LONG>(r.ink.pad_resolution));
      case fact_point_count: return number(static_cast<LONG>(r.ink.point_count()));
      case fact_stroke_count: return number(static_cast<LONG>(r.ink.strokes.size()));
      case fact_hash_type: return r.digest ? number(static_cast<LONG>(r.digest->hash_type)) : S_OK;
      case fact_signed_digest: return r.digest ? byte_array(r.digest->digest, data, u"get_AdditionalData") : S_OK;
      case fact_computer_name: return text_variant(r.computer_name, data);
      case fact_application: return text_variant(r.application, data);
      case fact_utc_offset: return number(r.utc_offset_minutes);
      case fact_pad_width: return number(static_cast<LONG>(r.ink.pad_width));
      case fact_pad_height: return number(static_cast<LONG>(r.ink.pad_height));
      default: return S_OK;
    }
  }
  STDMETHODIMP get_Ink(BSTR *ink) override {
    if (!ink) return fail(E_POINTER, IID_ISigObj, u"get_Ink: the out pointer is null");
    *ink = nullptr;
    std::optional<sigdata::signature_record> record = state_.lock()->record;
    if (!record) return S_OK;
    return new_text(utf16_of(quillmere::ink::write_inkml(record->ink)), ink, u"get_Ink");
  }
  // New ink replaces the strokes (and the pad's extent) of the signature
  // held, or makes a signature of them: a seal made before no longer holds.
  STDMETHODIMP put_Ink(BSTR ink) override {
    const std::u16string text = text_of(ink);
    if (text.empty()) {
      if (auto state = state_.lock(); state->record) changing(*state).ink = {};
      return S_OK;
    }
    auto read = quillmere::ink::read_inkml(utf8_of(text));
    if (!read) return fail(E_INVALIDARG, IID_ISigObj, u"put_Ink: " + utf16_of(read.error));
    quillmere::ink::ink gone = std::move(*read.value);
    std::swap(changing(*state_.lock()).ink, gone);  // the old strokes are freed outside the lock
    return S_OK;
  }
  STDMETHODIMP Clear() override {
    held_signature gone;
    std::swap(*state_.lock(), gone);
    return S_OK;
  }
  // 0 intact, and sealed with this key (a null key checks intactness only);
  // 1 no signature; 2 the signature data were altered; 3 sealed with
  // another key; 4 not sealed with a key.
  STDMETHODIMP CheckIntegrity(VARIANT key, LONG *status) override {
    if (!status) return fail(E_POINTER, IID_ISigObj, u"CheckIntegrity: the out pointer is null");
    *status = integrity_no_signature;
    // What the seal covers: found in the stored bytes while the record is as
    // read, written again (and compared with the fingerprint) once it changed.
    std::optional<sigdata::record_seal> seal;
    std::shared_ptr<const std::vector<uint8_t>> stored;
    std::vector<uint8_t> written;
    std::optional<std::vector<unsigned char>> fingerprint_when_read;
    bool as_read = false;
    {
      const auto state = state_.lock();
      if (!state->record || !sigdata::holds_signature(*state->record)) return S_OK;
      seal = state->record->seal;
      as_read = state->as_read;
      fingerprint_when_read = state->fingerprint;
      if (seal && as_read && state->stored) {
        stored = state->stored;
      } else if (seal) {
        auto covered = sigdata::sealed_bytes(*state->record);
        if (!covered) return fail(E_UNEXPECTED, IID_ISigObj, u"CheckIntegrity: " + utf16_of(covered.error));
        written = std::move(*covered.value);
      }
    }
    std::span<const uint8_t> covered = written;
    if (stored) {
      auto part = sigdata::sealed_part(*stored);
      if (!part) return fail(E_UNEXPECTED, IID_ISigObj, u"CheckIntegrity: " + utf16_of(part.error));
      covered = *part.value;
    }
    const bool altered = seal && !as_read && fingerprint_when_read != digest_of(HashType_SHA256, covered);
    com_ptr<IQmKeySeal> sealer;
    const VARIANT &k = dispatch::unwrap(key);
    if (V_VT(&k) == VT_DISPATCH && V_DISPATCH(&k)) {
      if (FAILED(V_DISPATCH(&k)->QueryInterface(IID_IQmKeySeal, sealer.put_void())))
        return fail(E_INVALIDARG, IID_ISigObj, u"CheckIntegrity: the key is not a Key of this library");
    } else if (V_VT(&k) != VT_EMPTY && V_VT(&k) != VT_NULL && V_VT(&k) != VT_DISPATCH && !is_omitted(k)) {
      return fail(DISP_E_TYPEMISMATCH, IID_ISigObj, u"CheckIntegrity: the key must be a Key object or nothing");
    }
    if (!seal) {
      *status = integrity_not_sealed;
    } else if (altered) {
      *status = integrity_altered;
    } else if (!sealer) {
      *status = integrity_intact;
    } else {
      std::vector<unsigned char> mac;
      LONG type = 0;
      const HRESULT hr = sealer->Seal(covered.data(), covered.size(), &mac, &type);
      const bool same = SUCCEEDED(hr) && static_cast<uint32_t>(type) == seal->digest_type && mac == seal->mac;
      *status = same ? integrity_intact : integrity_other_key;
    }
    return S_OK;
  }
  // 0 the hash's current data are the signed data; 1 no signature; 2 the
  // data differ; 3 the signature binds no data; 4 the hash has another type
  // than the bound one.
  STDMETHODIMP CheckSignedData(IHash *hash, LONG *status) override {
    if (!status) return fail(E_POINTER, IID_ISigObj, u"CheckSignedData: the out pointer is null");
    *status = signed_no_signature;
    std::optional<sigdata::bound_digest> bound;
    {
      const auto state = state_.lock();
      if (!state->record || !sigdata::holds_signature(*state->record)) return S_OK;
      bound = state->record->digest;
    }
    *status = signed_nothing_bound;
    if (!bound) return S_OK;
    if (!hash) return fail(E_INVALIDARG, IID_ISigObj, u"CheckSignedData: no Hash was given");
    // The hash is called without the lock held: it may be a proxy.
    LONG type = 0;
    if (const HRESULT hr = hash->get_Type(&type); FAILED(hr)) return hr;
    if (static_cast<uint32_t>(type) != bound->hash_type) {
      *status = signed_other_type;
      return S_OK;
    }
    BSTR packed = nullptr;
    if (const HRESULT hr = hash->get_Hash(&packed); FAILED(hr)) return hr;
    const bool same = packed_equals(packed, bound->digest);
    SysFreeString(packed);
    *status = same ? signed_same_data : signed_other_data;
    return S_OK;
  }
  // Both draw into the rectangle (left, top, width, height) of the X11
  // window in the named property "hWnd"; Render on white, or over what the
  // window shows when transparent is not 0.
  STDMETHODIMP Render(LONG left, LONG top, LONG width, LONG height, FLOAT inkWidth, LONG inkColor, SHORT transparent,
                      SHORT paddingX, SHORT paddingY) override {
    const LONG flags = transparent ? LONG(RenderBackgroundTransparent) : 0;
    const window_request request{left, top, width, height, inkWidth, inkColor, 0xFFFFFF, flags, 0, paddingX, paddingY};
    return draw_in_window(request, u"Render: ");
  }
  STDMETHODIMP RenderRect(LONG left, LONG top, LONG width, LONG height, LONG backColor, LONG inkColor, FLOAT inkWidth,
                          LONG flags, LONG dpi, SHORT paddingX, SHORT paddingY) override {
    const window_request request{left, top, width, height, inkWidth, inkColor, backColor, flags, dpi, paddingX, paddingY};
    return draw_in_window(request, u"RenderRect: ");
  }
  // ISigObj2
  STDMETHODIMP get_CrossedOut(VARIANT_BOOL *crossed_out) override {
    if (!crossed_out) return fail(E_POINTER, IID_ISigObj2, u"get_CrossedOut: the out pointer is null");
    std::optional<sigdata::signature_record> record = state_.lock()->record;
    *crossed_out = record && is_crossed_out(record->ink) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_ExtraData(BSTR key, BSTR *value) override {
    if (!value) return fail(E_POINTER, IID_ISigObj2, u"get_ExtraData: the out pointer is null");
    *value = nullptr;
    const std::u16string k = text_of(key);
    std::optional<std::u16string> found;
    {
      const auto state = state_.lock();
      if (state->record)
        for (const auto &item : state->record->extra_data)
          if (item.key == k) found = item.value;
    }
    return found ? new_text(*found, value, u"get_ExtraData") : S_OK;  // null: no such key
  }
  // A new key goes after the others; a null value removes the key.
  STDMETHODIMP put_ExtraData(BSTR key, BSTR value) override {
    const std::u16string k = text_of(key);
    if (k.empty()) return fail(E_INVALIDARG, IID_ISigObj2, u"put_ExtraData: the key is empty");
    if (k.size() > sigdata::max_text_units || SysStringLen(value) > sigdata::max_text_units)
      return fail(E_INVALIDARG, IID_ISigObj2, u"put_ExtraData: a key or value is longer than 65,535 characters");
    auto state = state_.lock();
    if (!state->record) state->record.emplace();
    auto &items = state->record->extra_data;
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto &item) { return item.key == k; });
    if (!value) {
      if (at != items.end()) {
        changing(*state);
        items.erase(at);
      }
    } else if (at != items.end()) {
      changing(*state);
      at->value = text_of(value);
    } else if (items.size() >= sigdata::max_extra_items) {
      return fail(E_INVALIDARG, IID_ISigObj2, u"put_ExtraData: a signature holds at most 1,024 extra data");
    } else {
      changing(*state);
      items.push_back({k, text_of(value)});
    }
    return S_OK;
  }
  // Every property above by its name, and "hWnd" (VT_UI8), the X11 window
  // Render and RenderRect draw into, a named property only.
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override {
    if (!is_name(name, u"hWnd")) return set_property_of_members(IID_ISigObj2, name, value, done);
    if (done) *done = VARIANT_FALSE;
    variant window;
    if (const HRESULT hr = dispatch::coerce(value, VT_UI8, *window.get()); FAILED(hr))
      return fail(hr, IID_ISigObj2, u"SetProperty: \"hWnd\" takes a window handle (VT_UI8)");
    window_ = V_UI8(window.get());
    if (done) *done = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override {
    if (!is_name(name, u"hWnd")) return get_property_of_members(IID_ISigObj2, name, value);
    if (!value) return fail(E_POINTER, IID_ISigObj2, u"GetProperty: the out pointer is null");
    V_VT(value) = VT_UI8;
    V_UI8(value) = window_;
    return S_OK;
  }
  // ISigObj3
  STDMETHODIMP RenderBitmap(BSTR fileName, LONG width, LONG height, BSTR mimeType, FLOAT inkWidth, LONG inkColor,
                            LONG backColor, FLOAT paddingX, FLOAT paddingY, LONG flags, VARIANT *bitmap) override {
    if (!bitmap) return fail(E_POINTER, IID_ISigObj3, u"RenderBitmap: the out pointer is null");
    VariantInit(bitmap);
    const bitmap_request request{text_of(fileName), width,    height,   text_of(mimeType), inkWidth,
                                 inkColor,          backColor, paddingX, paddingY,          flags};
    std::optional<sigdata::signature_record> record = state_.lock()->record;
    const outcome done = render_bitmap(record ? &*record : nullptr, request, bitmap);
    return done ? S_OK : fail(done.hr, IID_ISigObj3, u"RenderBitmap: " + done.reason);
  }
  QM_RESERVED(ISigObj3, Reserved2)
  // 0 read (the object holds the image's signature); 1 the image carries
  // none; 2 not an image it reads, or what it carries is no signature data.
  // The object changes only with 0.
  STDMETHODIMP ReadEncodedBitmap(VARIANT bitmap, LONG *status) override {
    if (!status) return fail(E_POINTER, IID_ISigObj3, u"ReadEncodedBitmap: the out pointer is null");
    *status = encoded_unreadable;
    encoded_signature found;
    if (const outcome done = read_encoded_bitmap(dispatch::unwrap(bitmap), found); !done)
      return fail(done.hr, IID_ISigObj3, u"ReadEncodedBitmap: " + done.reason);
    if (found.record) store(std::move(*found.record));
    *status = found.status;
    return S_OK;
  }

 private:
  // The answers of CheckIntegrity.
  enum : LONG {
    integrity_intact = 0,
    integrity_no_signature = 1,
    integrity_altered = 2,
    integrity_other_key = 3,
    integrity_not_sealed = 4,
  };

  // The answers of CheckSignedData.
  enum : LONG {
    signed_same_data = 0,
    signed_no_signature = 1,
    signed_other_data = 2,
    signed_nothing_bound = 3,
    signed_other_type = 4,
  };

  // A Hash's digest comes packed two bytes a unit, low byte first; an odd
  // length leaves the last high byte 0.
  static bool packed_equals(BSTR packed, const std::vector<uint8_t> &digest) {
    std::vector<unsigned char> bytes = unpack_bytes(packed);
    if (bytes.size() == digest.size() + 1 && bytes.back() == 0) bytes.pop_back();
    return std::equal(bytes.begin(), bytes.end(), digest.begin(), digest.end());
  }

  // The selectors of get_When and get_AdditionalData.
  enum : LONG { when_utc = 0, when_local = 1 };
  enum : LONG {
    fact_pad_name = 0,
    fact_pad_serial = 1,
    fact_pad_resolution = 2,
    fact_point_count = 3,
    fact_stroke_count = 4,
    fact_hash_type = 5,
    fact_signed_digest = 6,
    fact_computer_name = 7,
    fact_application = 8,
    fact_utc_offset = 9,
    fact_pad_width = 10,
    fact_pad_height = 11,
    fact_last = fact_pad_height,
  };

  struct held_signature {
    std::optional<sigdata::signature_record> record;  // none: the object holds no signature
    // The record's stored bytes, written once and dropped on any change.
    std::shared_ptr<const std::vector<uint8_t>> stored;
    // Whether the record is as it was read; from its first change on, the
    // SHA-256 of what the seal covered as read: a record changed since (new
    // ink, extra data) no longer matches it.
    bool as_read = false;
    std::optional<std::vector<unsigned char>> fingerprint;
    // The strokes of the record replaced last, kept for their memory: the
    // next read goes into their vectors.
    sigdata::signature_record spare;
  };

  // Reads stored bytes into the object; on a refusal it is as it was.
  HRESULT assign(std::span<const uint8_t> bytes, std::u16string_view operation) {
    sigdata::signature_record storage;
    std::swap(storage, state_.lock()->spare);
    auto read = sigdata::read_signature(bytes, std::move(storage));
    if (!read) return fail(E_INVALIDARG, IID_ISigObj, std::u16string(operation) + u": " + utf16_of(read.error));
    store(std::move(*read.value));
    return S_OK;
  }
  // Holds the record read; its stored bytes are written when first asked
  // for. The record it replaces becomes the spare.
  void store(sigdata::signature_record record) {
    held_signature incoming{std::move(record), nullptr, true, std::nullopt, {}};
    auto state = state_.lock();
    std::swap(*state, incoming);
    if (incoming.record) std::swap(state->spare.ink.strokes, incoming.record->ink.strokes);
    // What else the old state held is freed outside the lock.
  }
  // The record of `held`, about to change: its stored bytes no longer hold,
  // and the first change after a read takes the fingerprint of what the
  // seal covered as read (from the stored bytes when they were written).
  static sigdata::signature_record &changing(held_signature &held) {
    if (!held.record) held.record.emplace();
    if (held.as_read) {
      held.as_read = false;
      held.fingerprint.reset();
      if (held.stored) {
        if (auto part = sigdata::sealed_part(*held.stored)) held.fingerprint = digest_of(HashType_SHA256, *part.value);
      } else if (auto covered = sigdata::sealed_bytes(*held.record)) {
        held.fingerprint = digest_of(HashType_SHA256, *covered.value);
      }
    }
    held.stored.reset();
    return *held.record;
  }
  // The record's stored bytes, written on the first call since a change;
  // null when there is no signature, or when `error` says why not.
  std::shared_ptr<const std::vector<uint8_t>> stored_bytes(std::string &error) {
    auto state = state_.lock();
    if (!state->record) return nullptr;
    if (!state->stored) {
      auto written = sigdata::write_signature(*state->record);
      if (!written) {
        error = std::move(written.error);
        return nullptr;
      }
      state->stored = std::make_shared<const std::vector<uint8_t>>(std::move(*written.value));
    }
    return state->stored;
  }
  // The signature's size in pad units: the pad's extent, or the strokes' when the pad gave none.
  HRESULT extent(LONG *out, bool width, std::u16string_view operation) {
    if (!out) return fail(E_POINTER, IID_ISigObj, std::u16string(operation) + u": the out pointer is null");
    *out = 0;
    const auto state = state_.lock();
    if (!state->record) return S_OK;
    const quillmere::ink::ink &ink = state->record->ink;
    const uint32_t pad = width ? ink.pad_width : ink.pad_height;
    if (pad) {
      *out = static_cast<LONG>(pad);
      return S_OK;
    }
    double low = 0, high = 0;
    bool any = false;
    for (const auto &stroke : ink.strokes)
      for (const auto &p : stroke.points) {
        const double v = width ? p.x : p.y;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
      }
    *out = any ? static_cast<LONG>(std::ceil(high - low)) : 0;
    return S_OK;
  }
  HRESULT record_text(BSTR *out, std::u16string sigdata::signature_record::*field, std::u16string_view operation) {
    if (!out) return fail(E_POINTER, IID_ISigObj, std::u16string(operation) + u": the out pointer is null");
    *out = nullptr;
    std::u16string text;
    {
      const auto state = state_.lock();
      if (!state->record) return S_OK;  // null: no signature
      text = (*state->record).*field;
    }
    return new_text(text, out, operation);
  }
  HRESULT new_text(const std::u16string &text, BSTR *out, std::u16string_view operation) {
    *out = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), static_cast<UINT>(text.size()));
    return *out ? S_OK : fail(E_OUTOFMEMORY, IID_ISigObj, std::u16string(operation) + u": out of memory");
  }
  static HRESULT text_variant(const std::u16string &text, VARIANT *out) {
    BSTR copy = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), static_cast<UINT>(text.size()));
    if (!copy) return E_OUTOFMEMORY;
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = copy;
    return S_OK;
  }
  HRESULT byte_array(const std::vector<uint8_t> &bytes, VARIANT *out, std::u16string_view operation) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!array) return fail(E_OUTOFMEMORY, IID_ISigObj, std::u16string(operation) + u": out of memory");
    variant made;
    V_VT(made.get()) = VT_ARRAY | VT_UI1;
    V_ARRAY(made.get()) = array;  // the variant's from here
    {
      const safearray_data target(array);
      if (!target) return fail(E_UNEXPECTED, IID_ISigObj, std::u16string(operation) + u": the array cannot be filled");
      if (!bytes.empty()) std::memcpy(target.get(), bytes.data(), bytes.size());
    }
    made.move_to(out);  // the caller's now
    return S_OK;
  }
  // The one-dimensional array of VT_UI1 (or VT_I1) a VARIANT holds, and its length.
  static HRESULT byte_array_of(const VARIANT &v, SAFEARRAY *&array, size_t &count) {
    const VARTYPE element = V_VT(&v) & ~(VT_ARRAY | VT_BYREF);
    if (!(V_VT(&v) & VT_ARRAY) || (element != VT_UI1 && element != VT_I1)) return DISP_E_TYPEMISMATCH;
    array = (V_VT(&v) & VT_BYREF) ? (V_ARRAYREF(&v) ? *V_ARRAYREF(&v) : nullptr) : V_ARRAY(&v);
    if (!array || SafeArrayGetDim(array) != 1) return DISP_E_TYPEMISMATCH;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    count = high >= low ? static_cast<size_t>(high - low) + 1 : 0;
    if (count > sigdata::max_record_bytes) return E_INVALIDARG;
    return S_OK;
  }

  HRESULT draw_in_window(const window_request &request, std::u16string_view operation) {
    std::optional<sigdata::signature_record> record = state_.lock()->record;
    const outcome done = render_in_window(record ? &*record : nullptr, window_, request);
    return done ? S_OK : fail(done.hr, IID_ISigObj, std::u16string(operation) + done.reason);
  }

  guarded_state<held_signature> state_;
  std::atomic<uint64_t> window_{0};  // "hWnd": the X11 window Render draws into (0: none)
};

}  // namespace

HRESULT create_sig_obj(REFIID iid, void **out) { return sig_obj::create(iid, out); }

}  // namespace quillmere::components::signature
