// The InputObj class: a wizard input field. Its operations come with a later
// version; today each answers E_NOTIMPL with an error object naming it.
#include "../common/automation_object.h"
#include "classes.h"
#include "quillmere/com/input_obj.h"

namespace quillmere::components::wizard {

using namespace QmWizCOMLib;

namespace {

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
  QM_NOT_YET(IInputObj, get_MinLength, (SHORT*))
  QM_NOT_YET(IInputObj, put_MinLength, (SHORT))
  QM_NOT_YET(IInputObj, get_MaxLength, (SHORT*))
  QM_NOT_YET(IInputObj, put_MaxLength, (SHORT))
  QM_NOT_YET(IInputObj, get_Text, (BSTR*))
  QM_NOT_YET(IInputObj, get_Data, (VARIANT*))
  QM_NOT_YET(IInputObj, get_EncryptionType, (LONG*))
  QM_NOT_YET(IInputObj, Clear, ())
  QM_NOT_YET(IInputObj, SetEncryption, (LONG, VARIANT))
  QM_NOT_YET(IInputObj, GetProperty, (BSTR, VARIANT*))
  QM_NOT_YET(IInputObj, SetProperty, (BSTR, VARIANT, VARIANT_BOOL*))
};

}  // namespace

HRESULT create_input_obj(REFIID iid, void **out) { return input_obj::create(iid, out); }

}  // namespace quillmere::components::wizard
