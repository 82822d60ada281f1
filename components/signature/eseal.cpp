// The eSeal class: an electronic seal. It keeps its settings (alignment,
// scale, transparency, image cache, name, and an identifier made at its
// creation) and its image, from a file: or data: URL read when it is used
// (and kept while CacheImage is on) or given as bytes through ImageData; and
// it captures: a signature that carries the image and the settings, bound
// and sealed as a pen capture's (capture_record.h), goes into the control.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../common/automation_object.h"
#include "../common/decimal.h"
#include "capture_record.h"
#include "classes.h"
#include "quillmere/com/eseal.h"
#include "seal_image.h"
#include "url_source.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

// A new identifier for each seal: a GUID's text.
std::u16string new_identifier() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) return {};
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return reinterpret_cast<const char16_t *>(text);
}

struct seal_settings {
  std::u16string url;  // a file: or data: URL of the seal image; empty: none (or ImageData's)
  LONG h_align = 0;
  LONG v_align = 0;
  SHORT h_scale = 100;  // percent
  SHORT v_scale = 100;
  SHORT transparency = 0;  // percent
  VARIANT_BOOL cache_image = VARIANT_FALSE;
  std::u16string name;
  std::u16string id = new_identifier();
  std::shared_ptr<const seal_image> given;   // ImageData's image; the URL is empty then
  std::shared_ptr<const seal_image> cached;  // the URL's image, while CacheImage is on
  uint64_t source_version = 0;               // counts the changes of the URL and of ImageData
};

// A URL as an error's description quotes it: cut after 100 units.
std::u16string quoted(std::u16string_view url) {
  constexpr size_t most = 100;
  if (url.size() <= most) return u"\"" + std::u16string(url) + u"\"";
  size_t cut = most;
  if (url[cut - 1] >= 0xD800 && url[cut - 1] <= 0xDBFF) --cut;  // not inside a surrogate pair
  return u"\"" + std::u16string(url.substr(0, cut)) + u"...\"";
}

class eseal final : public automation_object<eseal, IeSeal, IeSeal2> {
 public:
  static constexpr std::u16string_view source = u"QmSig.eSeal";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::property<&IeSeal::get_URL, &IeSeal::put_URL>(u"URL", 1),
        dispatch::property<&IeSeal::get_HAlign, &IeSeal::put_HAlign>(u"HAlign", 3),
        dispatch::property<&IeSeal::get_VAlign, &IeSeal::put_VAlign>(u"VAlign", 5),
        dispatch::property<&IeSeal::get_HScale, &IeSeal::put_HScale>(u"HScale", 7),
        dispatch::property<&IeSeal::get_VScale, &IeSeal::put_VScale>(u"VScale", 9),
        dispatch::property<&IeSeal::get_Transparency, &IeSeal::put_Transparency>(u"Transparency", 11),
        dispatch::property<&IeSeal::get_CacheImage, &IeSeal::put_CacheImage, VT_BOOL>(u"CacheImage", 13),
        dispatch::method<&IeSeal::get_Width>(u"Width", 15),
        dispatch::method<&IeSeal::get_Height>(u"Height", 16),
        dispatch::property<&IeSeal::get_Name, &IeSeal::put_Name>(u"Name", 17),
        dispatch::method<&IeSeal::get_Id>(u"Id", 19),
        dispatch::method<&IeSeal::Capture>(u"Capture", 20),
        dispatch::method<&IeSeal::SetProperty, VT_BOOL>(u"SetProperty", 21),
        dispatch::method<&IeSeal::GetProperty>(u"GetProperty", 22),
        dispatch::property<&IeSeal2::get_ImageData, &IeSeal2::put_ImageData>(u"ImageData", 101),
    };
    return table;
  }

  // IeSeal. The numeric settings keep whatever value they are given (a
  // renderer clamps them when it draws the seal).
  STDMETHODIMP get_URL(BSTR *url) override { return read_setting(state_, &seal_settings::url, url, IID_IeSeal, u"get_URL"); }
  // Only the URL's form is checked here; its image is read at use.
  STDMETHODIMP put_URL(BSTR url) override {
    std::u16string text = text_of(url);
    if (!text.empty())
      if (const std::u16string why = url_form_error(text); !why.empty())
        return fail(E_INVALIDARG, IID_IeSeal, u"put_URL: " + quoted(text) + u" " + why);
    auto state = state_.lock();
    std::swap(state->url, text);
    state->given.reset();
    state->cached.reset();
    ++state->source_version;
    return S_OK;
  }
  STDMETHODIMP get_HAlign(LONG *v) override { return read_setting(state_, &seal_settings::h_align, v, IID_IeSeal, u"get_HAlign"); }
  STDMETHODIMP put_HAlign(LONG v) override { return write_setting(state_, &seal_settings::h_align, v); }
  STDMETHODIMP get_VAlign(LONG *v) override { return read_setting(state_, &seal_settings::v_align, v, IID_IeSeal, u"get_VAlign"); }
  STDMETHODIMP put_VAlign(LONG v) override { return write_setting(state_, &seal_settings::v_align, v); }
  STDMETHODIMP get_HScale(SHORT *v) override { return read_setting(state_, &seal_settings::h_scale, v, IID_IeSeal, u"get_HScale"); }
  STDMETHODIMP put_HScale(SHORT v) override { return write_setting(state_, &seal_settings::h_scale, v); }
  STDMETHODIMP get_VScale(SHORT *v) override { return read_setting(state_, &seal_settings::v_scale, v, IID_IeSeal, u"get_VScale"); }
  STDMETHODIMP put_VScale(SHORT v) override { return write_setting(state_, &seal_settings::v_scale, v); }
  STDMETHODIMP get_Transparency(SHORT *v) override {
    return read_setting(state_, &seal_settings::transparency, v, IID_IeSeal, u"get_Transparency");
  }
  STDMETHODIMP put_Transparency(SHORT v) override { return write_setting(state_, &seal_settings::transparency, v); }
  STDMETHODIMP get_CacheImage(VARIANT_BOOL *v) override {
    return read_setting(state_, &seal_settings::cache_image, v, IID_IeSeal, u"get_CacheImage");
  }
  // Off lets go of the image kept.
  STDMETHODIMP put_CacheImage(VARIANT_BOOL v) override {
    auto state = state_.lock();
    state->cache_image = v;
    if (!v) state->cached.reset();
    return S_OK;
  }
  // The image's size in pixels; 0 without an image.
  STDMETHODIMP get_Width(LONG *width) override { return image_size(width, &seal_image::width, u"get_Width"); }
  STDMETHODIMP get_Height(LONG *height) override { return image_size(height, &seal_image::height, u"get_Height"); }
  STDMETHODIMP get_Name(BSTR *v) override { return read_setting(state_, &seal_settings::name, v, IID_IeSeal, u"get_Name"); }
  STDMETHODIMP put_Name(BSTR v) override { return write_setting(state_, &seal_settings::name, text_of(v)); }
  STDMETHODIMP get_Id(BSTR *v) override { return read_setting(state_, &seal_settings::id, v, IID_IeSeal, u"get_Id"); }
  // 0 captured: a new signature in the control that carries the image and
  // the settings, who, why, the time and the number (extra data
  // "eSealNumber"), bound to the Hash's current data and sealed with the
  // Key when given; 2 no image (no URL and no ImageData): the control keeps
  // what it held.
  STDMETHODIMP Capture(ISigCtl *control, LONG number, VARIANT who, VARIANT why, VARIANT hash, VARIANT key,
                       LONG *status) override {
    if (!status) return fail(E_POINTER, IID_IeSeal, u"Capture: the out pointer is null");
    *status = capture_no_image;
    if (!control) return fail(E_INVALIDARG, IID_IeSeal, u"Capture: no signature control was given");
    std::shared_ptr<const seal_image> image;
    if (HRESULT hr = image_in_use(image, IID_IeSeal, u"Capture"); FAILED(hr)) return hr;
    if (!image) return S_OK;
    sigdata::signature_record record;
    try {
      record = seal_record(*image, number);
    } catch (const std::bad_alloc &) {
      return fail(E_OUTOFMEMORY, IID_IeSeal, u"Capture: out of memory");
    }
    if (HRESULT hr = store_captured_signature(control, {who, why, hash, key}, std::move(record), {IID_IeSeal, source});
        FAILED(hr))
      return hr;
    *status = capture_done;
    return S_OK;
  }
  // Every setting by its name.
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override {
    return set_property_of_members(IID_IeSeal, name, value, done);
  }
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override {
    return get_property_of_members(IID_IeSeal, name, value);
  }
  // IeSeal2
  // The bytes of the image in use (given, or the URL's), VT_EMPTY without one.
  STDMETHODIMP get_ImageData(VARIANT *data) override {
    if (!data) return fail(E_POINTER, IID_IeSeal2, u"get_ImageData: the out pointer is null");
    VariantInit(data);
    std::shared_ptr<const seal_image> image;
    if (HRESULT hr = image_in_use(image, IID_IeSeal2, u"get_ImageData"); FAILED(hr)) return hr;
    if (!image) return S_OK;
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(image->file.size()));
    void *bytes = nullptr;
    if (!array || FAILED(SafeArrayAccessData(array, &bytes))) {
      if (array) SafeArrayDestroy(array);
      return fail(E_OUTOFMEMORY, IID_IeSeal2, u"get_ImageData: out of memory");
    }
    std::memcpy(bytes, image->file.data(), image->file.size());
    SafeArrayUnaccessData(array);
    V_VT(data) = VT_ARRAY | VT_UI1;
    V_ARRAY(data) = array;  // the caller's now
    return S_OK;
  }
  // Image bytes (an array of VT_UI1 or VT_I1) become the seal's image in
  // place of the URL's, which is emptied; VT_EMPTY or VT_NULL leaves the
  // seal without an image given. What is no image is refused.
  STDMETHODIMP put_ImageData(VARIANT data) override {
    const VARIANT &v = dispatch::unwrap(data);
    std::shared_ptr<const seal_image> image;
    if (V_VT(&v) != VT_EMPTY && V_VT(&v) != VT_NULL) {
      std::vector<uint8_t> bytes;
      if (HRESULT hr = bytes_of(v, bytes); FAILED(hr)) return hr;
      seal_image_result made = seal_image_of_bytes(std::move(bytes));
      if (!made.image) return fail(made.hr, IID_IeSeal2, u"put_ImageData: the image data " + made.error);
      image = std::move(made.image);
    }
    auto state = state_.lock();
    if (image) state->url.clear();
    std::swap(state->given, image);
    state->cached.reset();
    ++state->source_version;
    return S_OK;
  }

 private:
  enum : LONG { capture_done = 0, capture_no_image = 2 };

  // The image given, or the one kept, or the URL's read now (and kept when
  // CacheImage is on and the URL did not change meanwhile); none without.
  // The URL is read without the lock held.
  HRESULT image_in_use(std::shared_ptr<const seal_image> &out, REFIID iid, std::u16string_view operation) {
    std::u16string url;
    uint64_t version = 0;
    {
      const auto state = state_.lock();
      out = state->given ? state->given : state->cached;
      if (out || state->url.empty()) return S_OK;
      url = state->url;
      version = state->source_version;
    }
    seal_image_result loaded = seal_image_of_url(url);
    if (!loaded.image)
      return fail(loaded.hr, iid, std::u16string(operation) + u": the seal image " + quoted(url) + u" " + loaded.error);
    const auto state = state_.lock();
    if (state->cache_image && state->source_version == version) state->cached = loaded.image;
    out = std::move(loaded.image);
    return S_OK;
  }
  HRESULT image_size(LONG *out, uint32_t seal_image::*side, std::u16string_view operation) {
    if (!out) return fail(E_POINTER, IID_IeSeal, std::u16string(operation) + u": the out pointer is null");
    *out = 0;
    std::shared_ptr<const seal_image> image;
    if (HRESULT hr = image_in_use(image, IID_IeSeal, operation); FAILED(hr)) return hr;
    if (image) *out = static_cast<LONG>((*image).*side);
    return S_OK;
  }
  // A seal's signature: its image and settings, on a pad the size of the
  // image (pad units are the image's pixels), with no ink of its own.
  sigdata::signature_record seal_record(const seal_image &image, LONG number) {
    sigdata::signature_record record;
    record.ink.pad_width = image.width;
    record.ink.pad_height = image.height;
    record.ink.pad_resolution = 96;
    record.pad_name = u"eSeal";
    record.extra_data.push_back({u"eSealNumber", decimal(number)});
    const auto state = state_.lock();
    record.eseal = sigdata::eseal_image{image.file,          state->h_align, state->v_align, state->h_scale,
                                        state->v_scale,      state->transparency, state->name, state->id};
    return record;
  }
  // The bytes of a one-dimensional array of VT_UI1 (or VT_I1), at most a seal image's bound.
  HRESULT bytes_of(const VARIANT &v, std::vector<uint8_t> &out) {
    const VARTYPE element = V_VT(&v) & ~(VT_ARRAY | VT_BYREF);
    SAFEARRAY *array = !(V_VT(&v) & VT_ARRAY) ? nullptr
                       : (V_VT(&v) & VT_BYREF) ? (V_ARRAYREF(&v) ? *V_ARRAYREF(&v) : nullptr)
                                               : V_ARRAY(&v);
    if (!array || (element != VT_UI1 && element != VT_I1) || SafeArrayGetDim(array) != 1)
      return fail(DISP_E_TYPEMISMATCH, IID_IeSeal2, u"put_ImageData: the image data must be an array of bytes");
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    const size_t count = high >= low ? static_cast<size_t>(high - low) + 1 : 0;
    if (count > max_seal_image_bytes)
      return fail(E_INVALIDARG, IID_IeSeal2, u"put_ImageData: the image data are larger than 16 MiB");
    void *data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
      return fail(E_UNEXPECTED, IID_IeSeal2, u"put_ImageData: the array cannot be read");
    try {
      out.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + count);
    } catch (const std::bad_alloc &) {
      SafeArrayUnaccessData(array);
      return fail(E_OUTOFMEMORY, IID_IeSeal2, u"put_ImageData: out of memory");
    }
    SafeArrayUnaccessData(array);
    return S_OK;
  }

  guarded_state<seal_settings> state_;
};

}  // namespace

HRESULT create_eseal(REFIID iid, void **out) { return eseal::create(iid, out); }

}  // namespace quillmere::components::signature
