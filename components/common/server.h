// The in-process server side of a component library: the table of its
// classes, their class objects, and their registration under
// HKEY_CLASSES_ROOT (CLSID\{...}\InprocServer32 with the module's path and
// ThreadingModel "Apartment", and a ProgID).
#pragma once
#include <windows.h>
#include <ole2.h>

#include <span>

namespace quillmere::components {

struct coclass {
  const CLSID *clsid;
  const char16_t *description;  // default value of CLSID\{...}
  const char16_t *progid;
  // Creates a new object and answers its interface iid.
  HRESULT (*create)(REFIID iid, void **out);
};

HRESULT get_class_object(std::span<const coclass> classes, REFCLSID clsid, REFIID iid, void **out);
HRESULT can_unload_now();
HRESULT register_server(std::span<const coclass> classes);
HRESULT unregister_server(std::span<const coclass> classes);

}  // namespace quillmere::components
