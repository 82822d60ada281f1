// The eSeal class: an electronic seal. It keeps its settings (the URL of its
// image, alignment, scale, transparency, image cache, name, and an
// identifier made at its creation) and offers them by name; the image, its
// size and the capture come with a later version and answer E_NOTIMPL with
// an error object naming them.
#include <string>
#include <utility>

#include "../common/automation_object.h"
#include "classes.h"
#include "quillmere/com/eseal.h"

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
  std::u16string url;  // a file: or data: URL of the seal image; empty: none
  LONG h_align = 0;
  LONG v_align = 0;
  SHORT h_scale = 100;  // percent
  SHORT v_scale = 100;
  SHORT transparency = 0;  // percent
  VARIANT_BOOL cache_image = VARIANT_FALSE;
  std::u16string name;
  std::u16string id = new_identifier();
};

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
  STDMETHODIMP put_URL(BSTR url) override {
    std::u16string text = text_of(url);
    if (!text.empty() && !has_scheme(text, u"file:") && !has_scheme(text, u"data:"))
      return fail(E_INVALIDARG, IID_IeSeal,
                  u"put_URL: \"" + text + u"\" is neither a file: nor a data: URL (nothing is fetched from a network)");
    return write_setting(state_, &seal_settings::url, std::move(text));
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
  STDMETHODIMP put_CacheImage(VARIANT_BOOL v) override { return write_setting(state_, &seal_settings::cache_image, v); }
  QM_NOT_YET(IeSeal, get_Width, (LONG*))
  QM_NOT_YET(IeSeal, get_Height, (LONG*))
  STDMETHODIMP get_Name(BSTR *v) override { return read_setting(state_, &seal_settings::name, v, IID_IeSeal, u"get_Name"); }
  STDMETHODIMP put_Name(BSTR v) override { return write_setting(state_, &seal_settings::name, text_of(v)); }
  STDMETHODIMP get_Id(BSTR *v) override { return read_setting(state_, &seal_settings::id, v, IID_IeSeal, u"get_Id"); }
  QM_NOT_YET(IeSeal, Capture, (ISigCtl*, LONG, VARIANT, VARIANT, VARIANT, VARIANT, LONG*))
  // Every setting by its name.
  STDMETHODIMP SetProperty(BSTR name, VARIANT value, VARIANT_BOOL *done) override {
    return set_property_of_members(IID_IeSeal, name, value, done);
  }
  STDMETHODIMP GetProperty(BSTR name, VARIANT *value) override {
    return get_property_of_members(IID_IeSeal, name, value);
  }
  // IeSeal2
  QM_NOT_YET(IeSeal2, get_ImageData, (VARIANT*))
  QM_NOT_YET(IeSeal2, put_ImageData, (VARIANT))

 private:
  static bool has_scheme(const std::u16string &url, std::u16string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      char16_t c = url[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
      if (c != scheme[i]) return false;
    }
    return true;
  }

  guarded_state<seal_settings> state_;
};

}  // namespace

HRESULT create_eseal(REFIID iid, void **out) { return eseal::create(iid, out); }

}  // namespace quillmere::components::signature
