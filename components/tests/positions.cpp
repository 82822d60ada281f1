#include "positions.h"

#include <array>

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

// Every class now answers each operation the library calls; a class whose
// operations come later lists them here.
const std::array<position_case, 0> positions{};

}  // namespace

std::span<const position_case> library_positions() { return positions; }

}  // namespace quillmere::components::testing
