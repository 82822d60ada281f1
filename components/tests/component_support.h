// What the component suites share: the component modules loaded as a COM
// client loads them, objects made through their class objects, owning
// holders, and the thread's error object.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "../common/bstr.h"
#include "../common/com_ptr.h"

namespace quillmere::components::testing {

using components::bstr;
using components::com_ptr;
using components::variant;

// One component library, loaded for the life of the holder.
class component_module {
 public:
  explicit component_module(const char16_t *name);
  component_module(const component_module &) = delete;
  component_module &operator=(const component_module &) = delete;
  ~component_module();

  HMODULE handle() const { return module_; }
  FARPROC entry(const char *name) const;
  // An export as a function of its own type (through void(*)(), which any
  // function pointer type converts from without a warning).
  template <class F> F entry_as(const char *name) const {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(entry(name)));
  }
  HRESULT call(const char *name) const;  // DllRegisterServer, DllCanUnloadNow, ...

  // A new object of the class, asked for interface I.
  template <class I> com_ptr<I> create(REFCLSID clsid) const {
    com_ptr<I> object;
    last_result_ = create_raw(clsid, __uuidof(I), object.put_void());
    return object;
  }
  HRESULT create_raw(REFCLSID clsid, REFIID iid, void **out) const;
  HRESULT last_result() const { return last_result_; }

 private:
  HMODULE module_;
  mutable HRESULT last_result_ = S_OK;
};

const component_module &signature_module();
const component_module &wizard_module();

// The thread's error object, taken (GetErrorInfo clears it).
struct error_record {
  bool present = false;
  GUID guid{};
  std::u16string source;
  std::u16string description;
};
error_record take_error();

// A registry of the test process's own, in a new folder under $TMPDIR (the
// build's temporary folder when CTest runs the suite), removed at the end.
// Installed as a global test environment: it is chosen before the process's
// first registry use.
void use_temporary_registry();

// {xxxxxxxx-xxxx-...} text of a GUID, as the registry spells it.
std::u16string guid_text(REFGUID guid);

// VARIANT builders; the holders own what they hold.
void set_text(variant &v, std::u16string_view text);  // VT_BSTR
void set_bytes(variant &v, const std::vector<unsigned char> &bytes);  // VT_ARRAY | VT_UI1

// The bytes a packed BSTR carries, two per unit, low byte first.
std::vector<unsigned char> unpack(BSTR packed);
inline std::u16string bstr_view(BSTR s) { return {reinterpret_cast<const char16_t *>(s), SysStringLen(s)}; }
std::vector<unsigned char> from_hex(std::string_view hex);
std::string to_hex(const std::vector<unsigned char> &bytes);

}  // namespace quillmere::components::testing
