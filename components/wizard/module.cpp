// The wizard library's module entry: its classes and the in-process server
// exports.
#include "../common/module.h"
#include "../common/server.h"
#include "classes.h"
#include "pad_window.h"
#include "pen_replay.h"
#include "quillmere/com/wizard.h"

using namespace quillmere::components;
using namespace quillmere::components::wizard;
using namespace QmWizCOMLib;

namespace {

constexpr coclass classes[] = {
    {&CLSID_WizCtl, u"Quillmere Wizard Control", u"QmWiz.WizCtl", &create_wiz_ctl},
    {&CLSID_InputObj, u"Quillmere Wizard Input Object", u"QmWiz.InputObj", &create_input_obj},
    {&CLSID_ObjectOptions, u"Quillmere Wizard Object Options", u"QmWiz.ObjectOptions", &create_object_options},
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) set_module_handle(module);
  // The pen replay's and the pad window's classes name this module's procedures.
  if (reason == DLL_PROCESS_DETACH) {
    pen_replay::unregister_window_class();
    pad_window::unregister_window_class();
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *out) { return get_class_object(classes, clsid, iid, out); }
STDAPI DllCanUnloadNow() { return can_unload_now(); }
STDAPI DllRegisterServer() { return register_server(classes); }
STDAPI DllUnregisterServer() { return unregister_server(classes); }
