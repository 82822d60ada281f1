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
    WIZ(WizCtl, IWizCtl, 13, get_Font),
    WIZ(WizCtl, IWizCtl, 14, get_InkingPad),
    WIZ(WizCtl, IWizCtl, 15, get_EnableWizardDisplay),
    WIZ(WizCtl, IWizCtl, 16, put_EnableWizardDisplay),
    WIZ(WizCtl, IWizCtl, 17, get_PadWidth),
    WIZ(WizCtl, IWizCtl, 19, get_PadHeight),
    WIZ(WizCtl, IWizCtl, 21, get_Zoom),
    WIZ(WizCtl, IWizCtl, 22, put_Zoom),
    WIZ(WizCtl, IWizCtl, 23, PadConnect),
    WIZ(WizCtl, IWizCtl, 24, PadDisconnect),
    WIZ(WizCtl, IWizCtl, 25, Reset),
    WIZ(WizCtl, IWizCtl, 26, AddObject),
    WIZ(WizCtl, IWizCtl, 27, AddPrimitive),
    WIZ(WizCtl, IWizCtl, 28, GetObjectState),
    WIZ(WizCtl, IWizCtl, 29, SetEventHandler),
    WIZ(WizCtl, IWizCtl, 30, Display),
    WIZ(WizCtl, IWizCtl, 31, FireClick),
    WIZ(WizCtl, IWizCtl, 32, GetProperty),
    WIZ(WizCtl, IWizCtl, 33, SetProperty),
};

}  // namespace

std::span<const position_case> library_positions() { return positions; }

}  // namespace quillmere::components::testing
