// The ObjectOptions class: settings of a wizard object. Its operations come
// with a later version; today each answers E_NOTIMPL with an error object
// naming it.
#include "../common/automation_object.h"
#include "classes.h"
#include "quillmere/com/object_options.h"

namespace quillmere::components::wizard {

using namespace QmWizCOMLib;

namespace {

class object_options final : public automation_object<object_options, IObjectOptions> {
 public:
  static constexpr std::u16string_view source = u"QmWiz.ObjectOptions";

  static std::span<const dispatch::member> members() {
    static constexpr dispatch::member table[] = {
        dispatch::method<&IObjectOptions::GetProperty>(u"GetProperty", 1),
        dispatch::method<&IObjectOptions::SetProperty, VT_BOOL>(u"SetProperty", 2),
    };
    return table;
  }

  // IObjectOptions
  QM_NOT_YET(IObjectOptions, GetProperty, (BSTR, VARIANT*))
  QM_NOT_YET(IObjectOptions, SetProperty, (BSTR, VARIANT, VARIANT_BOOL*))
};

}  // namespace

HRESULT create_object_options(REFIID iid, void **out) { return object_options::create(iid, out); }

}  // namespace quillmere::components::wizard
