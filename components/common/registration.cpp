// DllRegisterServer / DllUnregisterServer: the class keys under
// HKEY_CLASSES_ROOT that CoCreateInstance reads.
#include <string>
#include <utility>

#include "module.h"
#include "server.h"

namespace quillmere::components {

namespace {

// Closes its key on leaving scope. put does not close a key already held, so use one holder for
// one open.
class reg_key {
 public:
  reg_key() = default;
  reg_key(const reg_key &) = delete;
  reg_key &operator=(const reg_key &) = delete;
  ~reg_key() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  HKEY *put() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

LPCWSTR wide(const std::u16string &s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// The braced GUID text is 38 characters plus a terminator, so 40 units are enough.
std::u16string guid_text(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return std::u16string(reinterpret_cast<const char16_t *>(text));
}

// Creates HKCR\path and sets one string value (name null: the default).
LONG set_string(const std::u16string &path, const char16_t *name, const std::u16string &value) {
  reg_key key;
  // Opens the key if it exists and creates missing parents, so registering again simply overwrites
  // the values.
  LONG err = RegCreateKeyExW(HKEY_CLASSES_ROOT, wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                             key.put(), nullptr);
  if (err != ERROR_SUCCESS) return err;
  // The size is in bytes and counts the terminator: "Apartment" has 9 units, giving (9 + 1) * 2 =
  // 20.
  return RegSetValueExW(key.get(), reinterpret_cast<LPCWSTR>(name), 0, REG_SZ,
                        reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

// Deletes a key that has no subkeys left; a missing key counts as deleted.
LONG delete_key(const std::u16string &path) {
  const LONG err = RegDeleteKeyW(HKEY_CLASSES_ROOT, wide(path));
  return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}

std::u16string module_path() {
  OLECHAR path[MAX_PATH + 1] = {};
  // A path that does not fit is cut and reported as the full buffer size, MAX_PATH + 1. The test
  // below therefore turns it into an empty string instead of registering a truncated path.
  const DWORD n = GetModuleFileNameW(module_handle(), reinterpret_cast<LPWSTR>(path), MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  return std::u16string(reinterpret_cast<const char16_t *>(path), n);
}

LONG register_class(const coclass &cls, const std::u16string &path) {
  const std::u16string clsid = guid_text(*cls.clsid);
  const std::u16string key = u"CLSID\\" + clsid;
  const std::u16string progid = cls.progid;
  // Each row is a key, a value name and its data; a null name sets the key's default value. The
  // CLSID key and the ProgID key point at each other, so either can be found from the other.
  const std::pair<std::u16string, std::pair<const char16_t *, std::u16string>> values[] = {
      {key, {nullptr, cls.description}},
      {key + u"\\InprocServer32", {nullptr, path}},
      {key + u"\\InprocServer32", {u"ThreadingModel", u"Apartment"}},
      {key + u"\\ProgID", {nullptr, progid}},
      {progid, {nullptr, cls.description}},
      {progid + u"\\CLSID", {nullptr, clsid}},
  };
  // The first error ends the loop, and values written before it stay in the registry.
  for (const auto &[where, value] : values)
    if (const LONG err = set_string(where, value.first, value.second); err != ERROR_SUCCESS) return err;
  return ERROR_SUCCESS;
}

LONG unregister_class(const coclass &cls) {
  const std::u16string key = u"CLSID\\" + guid_text(*cls.clsid);
  const std::u16string progid = cls.progid;
  // RegDeleteKeyW refuses a key that still has subkeys, so InprocServer32 and ProgID go before the
  // CLSID key, and the ProgID's CLSID subkey before the ProgID itself.
  const std::u16string deepest_first[] = {key + u"\\InprocServer32", key + u"\\ProgID", key, progid + u"\\CLSID",
                                          progid};
  for (const auto &path : deepest_first)
    if (const LONG err = delete_key(path); err != ERROR_SUCCESS) return err;
  return ERROR_SUCCESS;
}

}  // namespace

HRESULT register_server(std::span<const coclass> classes) {
  // Without the module's own handle the path would be the process's.
  if (!module_handle()) return E_UNEXPECTED;
  const std::u16string path = module_path();
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  // Stops at the first class that fails; classes before it remain registered.
  for (const coclass &cls : classes)
    if (const LONG err = register_class(cls, path); err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
  return S_OK;
}

HRESULT unregister_server(std::span<const coclass> classes) {
  // Unlike registration, a failure does not stop the loop: the other classes are still removed,
  // and the last error seen is the one returned.
  HRESULT result = S_OK;
  for (const coclass &cls : classes)
    if (const LONG err = unregister_class(cls); err != ERROR_SUCCESS) result = HRESULT_FROM_WIN32(err);
  return result;
}

}  // namespace quillmere::components
