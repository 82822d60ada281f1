// An in-process COM server for the suites: DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer and DllUnregisterServer.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "../com_test_support.h"
#include "test_server.h"

namespace {

using namespace comtest::server;

// Set when the library is loaded and used to find the library's own path for the registry.
HINSTANCE module_handle = nullptr;
// Objects alive, and below it the references to the factory plus LockServer calls. The library may
// be unloaded only when both are zero.
std::atomic<long> objects{0};
std::atomic<long> locks{0};

struct class_entry {
  const CLSID *clsid;
  const char16_t *model;  // null: no ThreadingModel value
};
// Lookup, registration and unregistration all loop over this table, so a new class needs only a
// row here.
const class_entry classes[] = {{&apartment_class, u"Apartment"},
                               {&free_class, u"Free"},
                               {&both_class, u"Both"},
                               {&unspecified_class, nullptr},
                               {&neutral_class, u"Neutral"}};

IDispatch *new_object() {
  // Thread and apartment are read now and captured by value. A later call from another apartment
  // therefore still reports where the object was made.
  const DWORD thread = GetCurrentThreadId();
  APTTYPE type = APTTYPE_CURRENT;
  APTTYPEQUALIFIER qualifier;
  CoGetApartmentType(&type, &qualifier);
  auto *object = new comtest::dispatch_object([thread, type](DISPID member, WORD, DISPPARAMS *, VARIANT *result) {
    if (!result) return E_POINTER;
    result->vt = VT_I4;
    result->lVal = member == made_on_thread ? static_cast<LONG>(thread) : static_cast<LONG>(type);
    return S_OK;
  });
  ++objects;
  // Lowers the count when the object is destroyed, and so allows unloading again.
  object->on_destroy = [](DWORD) { --objects; };
  return object;
}

// One static factory serves all the classes, since they differ only in their registered model. It
// is never deleted: its references are counted as locks on the library, and the fixed return
// values 2 and 1 merely signal that it is still alive.
class factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++locks;
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    --locks;
    return 1;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IDispatch *object = new_object();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    // Drops the creation reference. If QueryInterface succeeded, the caller's reference remains;
    // if it failed, the object is destroyed here and *ppv stays null.
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++locks : --locks;
    return S_OK;
  }
};
factory the_factory;

std::u16string class_key(const CLSID &clsid) {
  OLECHAR text[39];
  StringFromGUID2(clsid, text, 39);
  return u"CLSID\\" + std::u16string(reinterpret_cast<const char16_t *>(text));
}

// The pointer is valid only while the string lives. A temporary argument lasts until the end of
// the full expression, which covers the registry call it is used in.
LPCWSTR w(const std::u16string &s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) module_handle = instance;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const auto &c : classes)
    if (IsEqualCLSID(*c.clsid, rclsid)) return the_factory.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow(void) { return objects.load() == 0 && locks.load() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer(void) {
  // Lets a test provoke a failed registration from outside, before anything is written.
  if (std::getenv(fail_registration_variable)) return SELFREG_E_CLASS;
  WCHAR path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module_handle, path, MAX_PATH);
  // GetModuleFileNameW returns the buffer size when the path was cut off, so that counts as
  // failure too.
  if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
  for (const auto &c : classes) {
    HKEY key = nullptr;
    const std::u16string name = class_key(*c.clsid) + u"\\InprocServer32";
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, w(name), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return SELFREG_E_CLASS;
    // The length leaves out the terminating zero, which REG_SZ data should include, hence the + 1.
    LSTATUS status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(path),
                                    (length + 1) * sizeof(WCHAR));
    // A class without a model gets no ThreadingModel value at all, which is what sends it to the
    // main STA.
    if (status == ERROR_SUCCESS && c.model) {
      const std::u16string model = c.model;
      status = RegSetValueExW(key, TEXT("ThreadingModel"), 0, REG_SZ, reinterpret_cast<const BYTE *>(model.c_str()),
                              static_cast<DWORD>((model.size() + 1) * sizeof(WCHAR)));
    }
    // Closed before the status is checked, so a failure does not leak the key.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return SELFREG_E_CLASS;
  }
  return S_OK;
}

STDAPI DllUnregisterServer(void) {
  // Removes each class's key with everything below it. Results are ignored, so unregistering
  // classes that are not there still succeeds.
  for (const auto &c : classes) RegDeleteTreeW(HKEY_CLASSES_ROOT, w(class_key(*c.clsid)));
  return S_OK;
}
