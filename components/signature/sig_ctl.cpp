// The SigCtl class: the signature control. Its operations come with a later
// version; today each answers E_NOTIMPL with an error object naming it.
#include "../common/automation_object.h"
#include "classes.h"
#include "quillmere/com/sigctl.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

class sig_ctl final : public automation_object<sig_ctl, ISigCtl, ISigCtl2> {
 public:
  static constexpr std::u16string_view source = u"QmSig.SigCtl";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::property<&ISigCtl::get_BackColor, &ISigCtl::put_BackColor>(u"BackColor", 1),
        dispatch::property<&ISigCtl::get_ForeColor, &ISigCtl::put_ForeColor>(u"ForeColor", 3),
        dispatch::property<&ISigCtl::get_BorderStyle, &ISigCtl::put_BorderStyle>(u"BorderStyle", 5),
        dispatch::property<&ISigCtl::get_BorderColor, &ISigCtl::put_BorderColor>(u"BorderColor", 7),
        dispatch::property<&ISigCtl::get_BorderWidth, &ISigCtl::put_BorderWidth>(u"BorderWidth", 9),
        dispatch::property<&ISigCtl::get_Enabled, &ISigCtl::put_Enabled, VT_BOOL>(u"Enabled", 11),
        dispatch::property<&ISigCtl::get_Caption, &ISigCtl::put_Caption>(u"Caption", 13),
        dispatch::property<&ISigCtl::get_InkColor, &ISigCtl::put_InkColor>(u"InkColor", 15),
        dispatch::property<&ISigCtl::get_InkWidth, &ISigCtl::put_InkWidth>(u"InkWidth", 17),
        dispatch::property<&ISigCtl::get_Zoom, &ISigCtl::put_Zoom>(u"Zoom", 19),
        dispatch::property<&ISigCtl::get_DisplayMode, &ISigCtl::put_DisplayMode>(u"DisplayMode", 21),
        dispatch::write_only<&ISigCtl::put_Licence>(u"Licence", 23),
        dispatch::property<&ISigCtl::get_Signature, &ISigCtl::putref_Signature>(u"Signature", 24),
        dispatch::method<&ISigCtl::ClearSignature>(u"ClearSignature", 26),
        dispatch::method<&ISigCtl::get_Version>(u"Version", 27),
        dispatch::method<&ISigCtl::Refresh>(u"Refresh", 28),
        dispatch::method<&ISigCtl::AboutBox>(u"AboutBox", 57),
        dispatch::method<&ISigCtl::SetProperty, VT_BOOL>(u"SetProperty", 58),
        dispatch::method<&ISigCtl::GetProperty>(u"GetProperty", 59),
        dispatch::property<&ISigCtl2::get_CaptureTimeout, &ISigCtl2::put_CaptureTimeout>(u"CaptureTimeout", 101),
        dispatch::named_property<&ISigCtl::GetProperty, &ISigCtl::SetProperty>(u"hWnd", 1000),
    };
    return table;
  }

  // ISigCtl
  QM_NOT_YET(ISigCtl, get_BackColor, (LONG*))
  QM_NOT_YET(ISigCtl, put_BackColor, (LONG))
  QM_NOT_YET(ISigCtl, get_ForeColor, (LONG*))
  QM_NOT_YET(ISigCtl, put_ForeColor, (LONG))
  QM_NOT_YET(ISigCtl, get_BorderStyle, (LONG*))
  QM_NOT_YET(ISigCtl, put_BorderStyle, (LONG))
  QM_NOT_YET(ISigCtl, get_BorderColor, (LONG*))
  QM_NOT_YET(ISigCtl, put_BorderColor, (LONG))
  QM_NOT_YET(ISigCtl, get_BorderWidth, (LONG*))
  QM_NOT_YET(ISigCtl, put_BorderWidth, (LONG))
  QM_NOT_YET(ISigCtl, get_Enabled, (VARIANT_BOOL*))
  QM_NOT_YET(ISigCtl, put_Enabled, (VARIANT_BOOL))
  QM_NOT_YET(ISigCtl, get_Caption, (BSTR*))
  QM_NOT_YET(ISigCtl, put_Caption, (BSTR))
  QM_NOT_YET(ISigCtl, get_InkColor, (LONG*))
  QM_NOT_YET(ISigCtl, put_InkColor, (LONG))
  QM_NOT_YET(ISigCtl, get_InkWidth, (FLOAT*))
  QM_NOT_YET(ISigCtl, put_InkWidth, (FLOAT))
  QM_NOT_YET(ISigCtl, get_Zoom, (LONG*))
  QM_NOT_YET(ISigCtl, put_Zoom, (LONG))
  QM_NOT_YET(ISigCtl, get_DisplayMode, (LONG*))
  QM_NOT_YET(ISigCtl, put_DisplayMode, (LONG))
  QM_NOT_YET(ISigCtl, put_Licence, (BSTR))
  QM_NOT_YET(ISigCtl, get_Signature, (ISigObj**))
  QM_NOT_YET(ISigCtl, putref_Signature, (ISigObj*))
  QM_NOT_YET(ISigCtl, ClearSignature, ())
  QM_NOT_YET(ISigCtl, get_Version, (BSTR*))
  QM_NOT_YET(ISigCtl, Refresh, ())
  QM_RESERVED(ISigCtl, Reserved29)
  QM_RESERVED(ISigCtl, Reserved30)
  QM_RESERVED(ISigCtl, Reserved31)
  QM_RESERVED(ISigCtl, Reserved32)
  QM_RESERVED(ISigCtl, Reserved33)
  QM_RESERVED(ISigCtl, Reserved34)
  QM_RESERVED(ISigCtl, Reserved35)
  QM_RESERVED(ISigCtl, Reserved36)
  QM_RESERVED(ISigCtl, Reserved37)
  QM_RESERVED(ISigCtl, Reserved38)
  QM_RESERVED(ISigCtl, Reserved39)
  QM_RESERVED(ISigCtl, Reserved40)
  QM_RESERVED(ISigCtl, Reserved41)
  QM_RESERVED(ISigCtl, Reserved42)
  QM_RESERVED(ISigCtl, Reserved43)
  QM_RESERVED(ISigCtl, Reserved44)
  QM_RESERVED(ISigCtl, Reserved45)
  QM_RESERVED(ISigCtl, Reserved46)
  QM_RESERVED(ISigCtl, Reserved47)
  QM_RESERVED(ISigCtl, Reserved48)
  QM_RESERVED(ISigCtl, Reserved49)
  QM_RESERVED(ISigCtl, Reserved50)
  QM_RESERVED(ISigCtl, Reserved51)
  QM_RESERVED(ISigCtl, Reserved52)
  QM_RESERVED(ISigCtl, Reserved53)
  QM_RESERVED(ISigCtl, Reserved54)
  QM_RESERVED(ISigCtl, Reserved55)
  QM_RESERVED(ISigCtl, Reserved56)
  QM_NOT_YET(ISigCtl, AboutBox, ())
  QM_NOT_YET(ISigCtl, SetProperty, (BSTR, VARIANT, VARIANT_BOOL*))
  QM_NOT_YET(ISigCtl, GetProperty, (BSTR, VARIANT*))
  // ISigCtl2
  QM_NOT_YET(ISigCtl2, get_CaptureTimeout, (LONG*))
  QM_NOT_YET(ISigCtl2, put_CaptureTimeout, (LONG))
};

}  // namespace

HRESULT create_sig_ctl(REFIID iid, void **out) { return sig_ctl::create(iid, out); }

}  // namespace quillmere::components::signature
