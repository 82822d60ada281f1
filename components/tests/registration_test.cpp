// DllRegisterServer writes the classes' keys into a registry of the test's
// own (QM_REGISTRY_ROOT), CoCreateInstance then finds the classes, and
// DllUnregisterServer takes the keys away again.
#include <gtest/gtest.h>

#include <string>

#include "component_support.h"
#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;
using namespace QmWizCOMLib;

namespace {

// The comma expression runs use_temporary_registry() while this file's globals are initialised, so
// the switch is made before a test body first touches HKEY_CLASSES_ROOT. The bool has no use of
// its own; it only gives the call a place at namespace scope.
const bool registry_chosen = (use_temporary_registry(), true);

// A string value of HKCR\path.
LONG read_string(const std::u16string &path, const char16_t *name, std::u16string &value) {
  // A null name reads the key's default value. On failure the Windows error code is returned and
  // value keeps what it held, so a caller must check the answer before using the text.
  HKEY key = nullptr;
  LONG err = RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key);
  if (err != ERROR_SUCCESS) return err;
  OLECHAR buffer[1024] = {};
  // The size goes in as bytes, not characters. A value larger than the buffer makes the query fail
  // instead of being cut short.
  DWORD size = sizeof buffer, type = 0;
  err = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
  RegCloseKey(key);
  if (err == ERROR_SUCCESS) value = reinterpret_cast<const char16_t *>(buffer);
  return err;
}

std::u16string module_path(const component_module &module) {
  OLECHAR path[MAX_PATH + 1] = {};
  GetModuleFileNameW(module.handle(), reinterpret_cast<LPWSTR>(path), MAX_PATH + 1);
  return reinterpret_cast<const char16_t *>(path);
}

// The module is held as a function, not as a reference, so building this table at start-up calls
// neither signature_module() nor wizard_module(); the test calls them when it needs them.
struct registered_class {
  const component_module &(*module)();
  const CLSID *clsid;
  const char16_t *progid;
};

const registered_class registered[] = {
    {&signature_module, &CLSID_SigCtl, u"QmSig.SigCtl"},     {&signature_module, &CLSID_SigObj, u"QmSig.SigObj"},
    {&signature_module, &CLSID_DynamicCapture, u"QmSig.DynamicCapture"},
    {&signature_module, &CLSID_eSeal, u"QmSig.eSeal"},       {&signature_module, &CLSID_Hash, u"QmSig.Hash"},
    {&signature_module, &CLSID_Key, u"QmSig.Key"},           {&wizard_module, &CLSID_WizCtl, u"QmWiz.WizCtl"},
    {&wizard_module, &CLSID_InputObj, u"QmWiz.InputObj"}, {&wizard_module, &CLSID_ObjectOptions, u"QmWiz.ObjectOptions"},
};

class apartment {
 public:
  apartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~apartment() {
    // CoInitializeEx also succeeds with S_FALSE when the thread already has this apartment, and
    // that call must be balanced too. After a failure there is nothing to balance.
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

TEST(Registration, RegistersFindsAndUnregistersEveryClass) {
  for (auto *module : {&signature_module, &wizard_module}) ASSERT_EQ(module().call("DllRegisterServer"), S_OK);
  // Declared outside the loops so that it outlives every com_ptr in them: the objects are released
  // before CoUninitialize runs.
  apartment sta;
  for (const registered_class &c : registered) {
    const std::u16string key = u"CLSID\\" + guid_text(*c.clsid);
    std::u16string value;
    ASSERT_EQ(read_string(key + u"\\InprocServer32", nullptr, value), ERROR_SUCCESS);
    EXPECT_EQ(value, module_path(c.module()));
    ASSERT_EQ(read_string(key + u"\\InprocServer32", u"ThreadingModel", value), ERROR_SUCCESS);
    EXPECT_EQ(value, u"Apartment");
    ASSERT_EQ(read_string(key + u"\\ProgID", nullptr, value), ERROR_SUCCESS);
    EXPECT_EQ(value, c.progid);
    // The mapping is checked both ways: the class key names the ProgID, and the ProgID's key leads
    // back to the same CLSID.
    ASSERT_EQ(read_string(std::u16string(c.progid) + u"\\CLSID", nullptr, value), ERROR_SUCCESS);
    EXPECT_EQ(value, guid_text(*c.clsid));

    com_ptr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void()), S_OK);
    EXPECT_TRUE(object);
  }

  for (auto *module : {&signature_module, &wizard_module}) ASSERT_EQ(module().call("DllUnregisterServer"), S_OK);
  for (const registered_class &c : registered) {
    std::u16string value;
    EXPECT_EQ(read_string(u"CLSID\\" + guid_text(*c.clsid), nullptr, value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read_string(c.progid, nullptr, value), ERROR_FILE_NOT_FOUND);
    com_ptr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
              REGDB_E_CLASSNOTREG);
  }
  // Unregistering what is not registered succeeds.
  EXPECT_EQ(signature_module().call("DllUnregisterServer"), S_OK);
}

}  // namespace
