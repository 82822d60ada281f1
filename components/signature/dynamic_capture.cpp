// The DynamicCapture class: one signature capture. Its operations come with a
// later version; today each answers E_NOTIMPL with an error object naming it.
#include "../common/automation_object.h"
#include "classes.h"
#include "quillmere/com/dynamic_capture.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

class dynamic_capture final : public automation_object<dynamic_capture, IDynamicCapture, IDynamicCapture2> {
 public:
  static constexpr std::u16string_view source = u"QmSig.DynamicCapture";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::method<&IDynamicCapture::Capture>(u"Capture", 1),
        dispatch::method<&IDynamicCapture::SetProperty, VT_BOOL>(u"SetProperty", 2),
        dispatch::method<&IDynamicCapture::GetProperty>(u"GetProperty", 3),
        dispatch::property<&IDynamicCapture2::get_Timeout, &IDynamicCapture2::put_Timeout>(u"Timeout", 101),
    };
    return table;
  }

  // IDynamicCapture
  QM_NOT_YET(IDynamicCapture, Capture, (ISigCtl*, VARIANT, VARIANT, VARIANT, VARIANT, LONG*))
  QM_NOT_YET(IDynamicCapture, SetProperty, (BSTR, VARIANT, VARIANT_BOOL*))
  QM_NOT_YET(IDynamicCapture, GetProperty, (BSTR, VARIANT*))
  // IDynamicCapture2
  QM_NOT_YET(IDynamicCapture2, get_Timeout, (LONG*))
  QM_NOT_YET(IDynamicCapture2, put_Timeout, (LONG))
};

}  // namespace

HRESULT create_dynamic_capture(REFIID iid, void **out) { return dynamic_capture::create(iid, out); }

}  // namespace quillmere::components::signature
