// The signature library's module entry: its classes and the in-process
// server exports.
#include "../common/module.h"
#include "../common/server.h"
#include "classes.h"
#include "quillmere/com/signature.h"

using namespace quillmere::components;
using namespace quillmere::components::signature;
using namespace QmSigCOMLib;

namespace {

// One row per class: identifier, description, ProgID and factory. The exports below all take this
// same table, so a class added here becomes creatable, registered and unregistered together.
constexpr coclass classes[] = {
    {&CLSID_SigCtl, u"Quillmere Signature Control", u"QmSig.SigCtl", &create_sig_ctl},
    {&CLSID_SigObj, u"Quillmere Signature Object", u"QmSig.SigObj", &create_sig_obj},
    {&CLSID_DynamicCapture, u"Quillmere Dynamic Capture", u"QmSig.DynamicCapture", &create_dynamic_capture},
    {&CLSID_eSeal, u"Quillmere Electronic Seal", u"QmSig.eSeal", &create_eseal},
    {&CLSID_Hash, u"Quillmere Hash", u"QmSig.Hash", &create_hash},
    {&CLSID_Key, u"Quillmere Key", u"QmSig.Key", &create_key},
};

}  // namespace

// The handle is stored at process attach, before any export can be called. Other reasons need no
// work and simply report success.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) set_module_handle(module);
  return TRUE;
}

// Looks the class identifier up in the table that registration uses, so the two cannot disagree.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *out) { return get_class_object(classes, clsid, iid, out); }
STDAPI DllCanUnloadNow() { return can_unload_now(); }
STDAPI DllRegisterServer() { return register_server(classes); }
STDAPI DllUnregisterServer() { return unregister_server(classes); }
