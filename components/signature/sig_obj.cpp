// The SigObj class: one signature. Its operations come with a later
// version; today each answers E_NOTIMPL with an error object naming it.
#include "../common/automation_object.h"
#include "classes.h"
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
    };
    return table;
  }

  // ISigObj
  QM_NOT_YET(ISigObj, get_SigData, (VARIANT*))
  QM_NOT_YET(ISigObj, put_SigData, (VARIANT))
  QM_NOT_YET(ISigObj, put_SigText, (BSTR))
  QM_NOT_YET(ISigObj, get_SigText, (BSTR*))
  QM_NOT_YET(ISigObj, get_IsCaptured, (VARIANT_BOOL*))
  QM_NOT_YET(ISigObj, get_Width, (LONG*))
  QM_NOT_YET(ISigObj, get_Height, (LONG*))
  QM_NOT_YET(ISigObj, get_Who, (BSTR*))
  QM_NOT_YET(ISigObj, get_Why, (BSTR*))
  QM_NOT_YET(ISigObj, get_When, (LONG, DATE*))
  QM_NOT_YET(ISigObj, get_AdditionalData, (LONG, VARIANT*))
  QM_NOT_YET(ISigObj, get_Ink, (BSTR*))
  QM_NOT_YET(ISigObj, put_Ink, (BSTR))
  QM_NOT_YET(ISigObj, Clear, ())
  QM_NOT_YET(ISigObj, CheckIntegrity, (VARIANT, LONG*))
  QM_NOT_YET(ISigObj, CheckSignedData, (IHash*, LONG*))
  QM_NOT_YET(ISigObj, Render, (LONG, LONG, LONG, LONG, FLOAT, LONG, SHORT, SHORT, SHORT))
  QM_NOT_YET(ISigObj, RenderRect, (LONG, LONG, LONG, LONG, LONG, LONG, FLOAT, LONG, LONG, SHORT, SHORT))
  // ISigObj2
  QM_NOT_YET(ISigObj2, get_CrossedOut, (VARIANT_BOOL*))
  QM_NOT_YET(ISigObj2, get_ExtraData, (BSTR, BSTR*))
  QM_NOT_YET(ISigObj2, put_ExtraData, (BSTR, BSTR))
  QM_NOT_YET(ISigObj2, SetProperty, (BSTR, VARIANT, VARIANT_BOOL*))
  QM_NOT_YET(ISigObj2, GetProperty, (BSTR, VARIANT*))
  // ISigObj3
  QM_NOT_YET(ISigObj3, RenderBitmap, (BSTR, LONG, LONG, BSTR, FLOAT, LONG, LONG, FLOAT, FLOAT, LONG, VARIANT*))
  QM_RESERVED(ISigObj3, Reserved2)
  QM_NOT_YET(ISigObj3, ReadEncodedBitmap, (VARIANT, LONG*))
};

}  // namespace

HRESULT create_sig_obj(REFIID iid, void **out) { return sig_obj::create(iid, out); }

}  // namespace quillmere::components::signature
