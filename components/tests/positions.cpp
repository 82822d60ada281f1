#include "positions.h"

#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"
#include "slot_call.h"

using namespace QmSigCOMLib;
using namespace QmWizCOMLib;

namespace quillmere::components::testing {

namespace {

// before: the operations of the interfaces that the declaring one extends.
#define AT(module, cls, fetched, declared, before, position, method)                                             \
  position_case {                                                                                                \
    #declared "_" #position "_" #method, &module, &CLSID_##cls, &IID_##fetched, &IID_##declared,                \
        slot_of(before, position), u"" #declared "::" #method, [](void *o, std::size_t s) {                      \
          return call_slot<&declared::method>(o, s);                                                              \
        }                                                                                                         \
  }
#define SIG(cls, fetched, declared, before, position, method) \
  AT(signature_module, cls, fetched, declared, before, position, method)
#define WIZ(cls, declared, position, method) AT(wizard_module, cls, declared, declared, 0, position, method)

const position_case positions[] = {
    WIZ(InputObj, IInputObj, 1, get_MinLength),
    WIZ(InputObj, IInputObj, 2, put_MinLength),
    WIZ(InputObj, IInputObj, 3, get_MaxLength),
    WIZ(InputObj, IInputObj, 4, put_MaxLength),
    WIZ(InputObj, IInputObj, 5, get_Text),
    WIZ(InputObj, IInputObj, 6, get_Data),
    WIZ(InputObj, IInputObj, 7, get_EncryptionType),
    WIZ(InputObj, IInputObj, 8, Clear),
    WIZ(InputObj, IInputObj, 9, SetEncryption),
    WIZ(InputObj, IInputObj, 10, GetProperty),
    WIZ(InputObj, IInputObj, 11, SetProperty),

    WIZ(ObjectOptions, IObjectOptions, 1, GetProperty),
    WIZ(ObjectOptions, IObjectOptions, 2, SetProperty),
};

}  // namespace

std::span<const position_case> library_positions() { return positions; }

}  // namespace quillmere::components::testing
