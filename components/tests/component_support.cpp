/*
 * Gives the component tests a throwaway registry folder, loads the two libraries, and converts
 * between bytes, hex text, strings and VARIANTs. Objects are created through a library's own
 * DllGetClassObject and class factory, so nothing is looked up by class in a registry. Each
 * library is loaded at first use and held in a function static until the process ends.
 * use_temporary_registry has to be called before the tests are run, because its folder is put into
 * the environment during global set-up. The setters clear a VARIANT first and leave it owning the
 * new data.
 */
#include "component_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>

namespace quillmere::components::testing {

namespace {

class temporary_registry : public ::testing::Environment {
 public:
  void SetUp() override {
    const char *temp = getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qm-components-registry-XXXXXX";
    // mkdtemp writes the final name over the six X characters, so it needs a buffer it may change;
    // pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("QM_REGISTRY_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that can't be removed does not
    // fail the run.
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::string root_;
};

}  // namespace

// GoogleTest takes ownership of the environment and deletes it.
void use_temporary_registry() { ::testing::AddGlobalTestEnvironment(new temporary_registry); }

std::u16string guid_text(REFGUID guid) {
  // The text of a GUID with its braces has 38 characters, 39 with the terminator, so it fits.
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return reinterpret_cast<const char16_t *>(text);
}

// A library that can't be loaded leaves a null handle. entry then gives null, and call and
// create_raw answer E_NOTIMPL.
component_module::component_module(const char16_t *name) : module_(LoadLibraryW(reinterpret_cast<LPCWSTR>(name))) {}

component_module::~component_module() {
  if (module_) FreeLibrary(module_);
}

FARPROC component_module::entry(const char *name) const { return module_ ? GetProcAddress(module_, name) : nullptr; }

// Suits exports without parameters that return an HRESULT, such as DllCanUnloadNow.
HRESULT component_module::call(const char *name) const {
  auto *fn = entry_as<HRESULT (*)()>(name);
  return fn ? fn() : E_NOTIMPL;
}

HRESULT component_module::create_raw(REFCLSID clsid, REFIID iid, void **out) const {
  *out = nullptr;
  using get_class_object = HRESULT (*)(REFCLSID, REFIID, LPVOID *);
  auto *fn = entry_as<get_class_object>("DllGetClassObject");
  if (!fn) return E_NOTIMPL;
  com_ptr<IClassFactory> factory;
  HRESULT hr = fn(clsid, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, iid, out);
}

const component_module &signature_module() {
  static const component_module module(u"qmsig.dll");
  return module;
}

const component_module &wizard_module() {
  static const component_module module(u"qmwiz.dll");
  return module;
}

// GetErrorInfo hands over the calling thread's record and clears it, so a second call finds
// nothing and returns a record that is not present. It must run on the thread where the call
// failed.
error_record take_error() {
  error_record record;
  com_ptr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return record;
  record.present = true;
  info->GetGUID(&record.guid);
  bstr source, description;
  info->GetSource(source.put());
  info->GetDescription(description.put());
  record.source = source.view();
  record.description = description.view();
  return record;
}

void set_text(variant &v, std::u16string_view text) {
  VariantClear(v.get());
  V_VT(v.get()) = VT_BSTR;
  // detach gives up the string without freeing it, so the variant becomes its owner.
  V_BSTR(v.get()) = bstr(text).detach();
}

void set_bytes(variant &v, const std::vector<unsigned char> &bytes) {
  VariantClear(v.get());
  SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  ASSERT_NE(array, nullptr);
  void *data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  // Type and pointer are set last, so a failed assertion above leaves the variant empty.
  V_VT(v.get()) = VT_ARRAY | VT_UI1;
  V_ARRAY(v.get()) = array;
}

// Splits each 16-bit unit into two bytes, low byte first: 0x4241 gives 0x41, then 0x42. The stored
// length is used, so zero units inside are kept, and a null string gives no bytes.
std::vector<unsigned char> unpack(BSTR packed) {
  std::vector<unsigned char> bytes;
  for (UINT i = 0; i < SysStringLen(packed); ++i) {
    bytes.push_back(static_cast<unsigned char>(packed[i] & 0xFF));
    bytes.push_back(static_cast<unsigned char>(packed[i] >> 8));
  }
  return bytes;
}

// Takes two digits at a time, so "0aff" gives 0x0a and 0xff. A single digit left at the end is
// ignored.
std::vector<unsigned char> from_hex(std::string_view hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

std::string to_hex(const std::vector<unsigned char> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    // The high four bits come first: 0x3f gives "3", then "f".
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

}  // namespace quillmere::components::testing
