// The WizCtl class: the wizard control. Its operations come with a later
// version; today each answers E_NOTIMPL with an error object naming it.
#include "../common/automation_object.h"
#include "classes.h"
#include "quillmere/com/wizctl.h"

namespace quillmere::components::wizard {

using namespace QmWizCOMLib;

namespace {

class wiz_ctl final : public automation_object<wiz_ctl, IWizCtl> {
 public:
  static constexpr std::u16string_view source = u"QmWiz.WizCtl";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::property<&IWizCtl::get_BackColor, &IWizCtl::put_BackColor>(u"BackColor", 1),
        dispatch::property<&IWizCtl::get_ForeColor, &IWizCtl::put_ForeColor>(u"ForeColor", 3),
        dispatch::property<&IWizCtl::get_BorderStyle, &IWizCtl::put_BorderStyle>(u"BorderStyle", 5),
        dispatch::property<&IWizCtl::get_Enabled, &IWizCtl::put_Enabled, VT_BOOL>(u"Enabled", 7),
        dispatch::write_only<&IWizCtl::put_Licence>(u"Licence", 9),
        dispatch::method<&IWizCtl::get_PadConnected, VT_BOOL>(u"PadConnected", 10),
        dispatch::method<&IWizCtl::get_Version>(u"Version", 11),
        dispatch::method<&IWizCtl::AboutBox>(u"AboutBox", 12),
        dispatch::method<&IWizCtl::get_Font>(u"Font", 13),
        dispatch::method<&IWizCtl::get_InkingPad, VT_BOOL>(u"InkingPad", 14),
        dispatch::property<&IWizCtl::get_EnableWizardDisplay, &IWizCtl::put_EnableWizardDisplay, VT_BOOL>(u"EnableWizardDisplay", 15),
        dispatch::method<&IWizCtl::get_PadWidth>(u"PadWidth", 17),
        dispatch::method<&IWizCtl::get_PadHeight>(u"PadHeight", 19),
        dispatch::property<&IWizCtl::get_Zoom, &IWizCtl::put_Zoom>(u"Zoom", 21),
        dispatch::method<&IWizCtl::PadConnect, VT_BOOL>(u"PadConnect", 23),
        dispatch::method<&IWizCtl::PadDisconnect>(u"PadDisconnect", 24),
        dispatch::method<&IWizCtl::Reset>(u"Reset", 25),
        dispatch::method<&IWizCtl::AddObject>(u"AddObject", 26),
        dispatch::method<&IWizCtl::AddPrimitive>(u"AddPrimitive", 27),
        dispatch::method<&IWizCtl::GetObjectState>(u"GetObjectState", 28),
        dispatch::method<&IWizCtl::SetEventHandler>(u"SetEventHandler", 29),
        dispatch::method<&IWizCtl::Display>(u"Display", 30),
        dispatch::method<&IWizCtl::FireClick>(u"FireClick", 31),
        dispatch::method<&IWizCtl::GetProperty>(u"GetProperty", 32),
        dispatch::method<&IWizCtl::SetProperty, VT_BOOL>(u"SetProperty", 33),
        dispatch::named_property<&IWizCtl::GetProperty, &IWizCtl::SetProperty>(u"_EventHandle", 1000),
        dispatch::named_property<&IWizCtl::GetProperty, &IWizCtl::SetProperty>(u"_InEventHandler", 1001),
    };
    return table;
  }

  // IWizCtl
  QM_NOT_YET(IWizCtl, get_BackColor, (LONG*))
  QM_NOT_YET(IWizCtl, put_BackColor, (LONG))
  QM_NOT_YET(IWizCtl, get_ForeColor, (LONG*))
  QM_NOT_YET(IWizCtl, put_ForeColor, (LONG))
  QM_NOT_YET(IWizCtl, get_BorderStyle, (LONG*))
  QM_NOT_YET(IWizCtl, put_BorderStyle, (LONG))
  QM_NOT_YET(IWizCtl, get_Enabled, (VARIANT_BOOL*))
  QM_NOT_YET(IWizCtl, put_Enabled, (VARIANT_BOOL))
  QM_NOT_YET(IWizCtl, put_Licence, (BSTR))
  QM_NOT_YET(IWizCtl, get_PadConnected, (VARIANT_BOOL*))
  QM_NOT_YET(IWizCtl, get_Version, (BSTR*))
  QM_NOT_YET(IWizCtl, AboutBox, ())
  QM_NOT_YET(IWizCtl, get_Font, (IDispatch**))
  QM_NOT_YET(IWizCtl, get_InkingPad, (VARIANT_BOOL*))
  QM_NOT_YET(IWizCtl, get_EnableWizardDisplay, (VARIANT_BOOL*))
  QM_NOT_YET(IWizCtl, put_EnableWizardDisplay, (VARIANT_BOOL))
  QM_NOT_YET(IWizCtl, get_PadWidth, (LONG*))
  QM_RESERVED(IWizCtl, Reserved18)
  QM_NOT_YET(IWizCtl, get_PadHeight, (LONG*))
  QM_RESERVED(IWizCtl, Reserved20)
  QM_NOT_YET(IWizCtl, get_Zoom, (FLOAT*))
  QM_NOT_YET(IWizCtl, put_Zoom, (FLOAT))
  QM_NOT_YET(IWizCtl, PadConnect, (VARIANT_BOOL*))
  QM_NOT_YET(IWizCtl, PadDisconnect, ())
  QM_NOT_YET(IWizCtl, Reset, ())
  QM_NOT_YET(IWizCtl, AddObject, (LONG, BSTR, VARIANT, VARIANT, VARIANT, VARIANT))
  QM_NOT_YET(IWizCtl, AddPrimitive, (LONG, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT))
  QM_NOT_YET(IWizCtl, GetObjectState, (BSTR, VARIANT*))
  QM_NOT_YET(IWizCtl, SetEventHandler, (IDispatch*))
  QM_NOT_YET(IWizCtl, Display, ())
  QM_NOT_YET(IWizCtl, FireClick, (BSTR))
  QM_NOT_YET(IWizCtl, GetProperty, (BSTR, VARIANT*))
  QM_NOT_YET(IWizCtl, SetProperty, (BSTR, VARIANT, VARIANT_BOOL*))
};

}  // namespace

HRESULT create_wiz_ctl(REFIID iid, void **out) { return wiz_ctl::create(iid, out); }

}  // namespace quillmere::components::wizard
