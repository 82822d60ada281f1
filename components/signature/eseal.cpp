// The eSeal class: an electronic seal. Its operations come with a later
// version; today each answers E_NOTIMPL with an error object naming it.
#include "../common/automation_object.h"
#include "classes.h"
#include "quillmere/com/eseal.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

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

  // IeSeal
  QM_NOT_YET(IeSeal, get_URL, (BSTR*))
  QM_NOT_YET(IeSeal, put_URL, (BSTR))
  QM_NOT_YET(IeSeal, get_HAlign, (LONG*))
  QM_NOT_YET(IeSeal, put_HAlign, (LONG))
  QM_NOT_YET(IeSeal, get_VAlign, (LONG*))
  QM_NOT_YET(IeSeal, put_VAlign, (LONG))
  QM_NOT_YET(IeSeal, get_HScale, (SHORT*))
  QM_NOT_YET(IeSeal, put_HScale, (SHORT))
  QM_NOT_YET(IeSeal, get_VScale, (SHORT*))
  QM_NOT_YET(IeSeal, put_VScale, (SHORT))
  QM_NOT_YET(IeSeal, get_Transparency, (SHORT*))
  QM_NOT_YET(IeSeal, put_Transparency, (SHORT))
  QM_NOT_YET(IeSeal, get_CacheImage, (VARIANT_BOOL*))
  QM_NOT_YET(IeSeal, put_CacheImage, (VARIANT_BOOL))
  QM_NOT_YET(IeSeal, get_Width, (LONG*))
  QM_NOT_YET(IeSeal, get_Height, (LONG*))
  QM_NOT_YET(IeSeal, get_Name, (BSTR*))
  QM_NOT_YET(IeSeal, put_Name, (BSTR))
  QM_NOT_YET(IeSeal, get_Id, (BSTR*))
  QM_NOT_YET(IeSeal, Capture, (ISigCtl*, LONG, VARIANT, VARIANT, VARIANT, VARIANT, LONG*))
  QM_NOT_YET(IeSeal, SetProperty, (BSTR, VARIANT, VARIANT_BOOL*))
  QM_NOT_YET(IeSeal, GetProperty, (BSTR, VARIANT*))
  // IeSeal2
  QM_NOT_YET(IeSeal2, get_ImageData, (VARIANT*))
  QM_NOT_YET(IeSeal2, put_ImageData, (VARIANT))
};

}  // namespace

HRESULT create_eseal(REFIID iid, void **out) { return eseal::create(iid, out); }

}  // namespace quillmere::components::signature
