// In-process servers registered under HKEY_CLASSES_ROOT\CLSID\{...}:
// their module path and threading model, and the modules loaded for them.
#pragma once
#include <windows.h>

#include <string>

namespace qm::com {

enum class threading_model { unspecified, apartment, free, both, neutral };

struct inproc_server {
  std::u16string module;
  threading_model model = threading_model::unspecified;
};

// REGDB_E_CLASSNOTREG when the class has no InprocServer32 key or path.
HRESULT read_inproc_server(REFCLSID clsid, inproc_server *out);

// Loads the module (once) and asks its DllGetClassObject.
HRESULT server_class_object(const std::u16string &module, REFCLSID clsid, REFIID riid, void **ppv);

}  // namespace qm::com
