/*
 * Finds the DLL registered for a class, loads it and asks it for the class object. Loaded modules
 * stay in a process-wide cache under one mutex, keyed by path, so later requests reuse the entry
 * point. A busy count marks calls into DllGetClassObject, which run without the mutex, and
 * CoFreeUnusedLibrariesEx unloads only modules that are not busy and agree to go.
 */
#include "com/inproc_server.h"

#include <mutex>
#include <vector>

#include "base/api_entry.h"

namespace qm::com {

namespace {

// Closes the key on every way out of the function that opened it.
struct registry_key {
  HKEY key = nullptr;
  ~registry_key() {
    if (key) RegCloseKey(key);
  }
};

bool read_string(HKEY key, LPCWSTR name, std::u16string *out) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The first query gave the size in bytes. One character is added for room, and the second query
  // reports what was really read. "Free" stored with its terminator takes 10 bytes: the buffer has
  // 6 characters, is cut to 5, and loses the terminator to end at 4.
  std::u16string value(size / sizeof(WCHAR) + 1, u'\0');
  DWORD got = static_cast<DWORD>(value.size() * sizeof(WCHAR));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value.data()), &got) != ERROR_SUCCESS)
    return false;
  value.resize(got / sizeof(WCHAR));
  while (!value.empty() && value.back() == u'\0') value.pop_back();
  *out = std::move(value);
  return true;
}

// Folds only the letters A to Z, so the result does not depend on the locale. Both texts must end
// together: "free" does not match "freed".
bool same_text_ignoring_case(const std::u16string &a, const char16_t *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

struct loaded_module {
  std::u16string path;
  HMODULE module;
  LPFNGETCLASSOBJECT get_class_object;
  LPFNCANUNLOADNOW can_unload_now;
  unsigned busy;  // calls into DllGetClassObject under way
};

struct module_cache {
  std::mutex mu;
  std::vector<loaded_module> modules;
};

module_cache &modules() {
  static module_cache *cache = new module_cache;
  return *cache;
}

// On success the module is marked busy, and the caller must balance that with release_module.
// Paths are compared exactly, so two spellings of one file get two entries, each with its own
// LoadLibraryW reference for FreeLibrary to return.
HRESULT acquire_module(const std::u16string &path, LPFNGETCLASSOBJECT *entry) {
  module_cache &cache = modules();
  std::lock_guard<std::mutex> lock(cache.mu);
  for (auto &m : cache.modules) {
    if (m.path == path) {
      ++m.busy;
      *entry = m.get_class_object;
      return S_OK;
    }
  }
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  if (!module) {
    const DWORD error = GetLastError();
    // HRESULT_FROM_WIN32(0) would be a success code, so an error code of zero is replaced.
    return error ? HRESULT_FROM_WIN32(error) : CO_E_DLLNOTFOUND;
  }
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  if (!get) {
    FreeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  // May be null, as this export is not required; such a module is then kept loaded by
  // CoFreeUnusedLibrariesEx.
  auto can_unload =
      reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void *>(GetProcAddress(module, "DllCanUnloadNow")));
  cache.modules.push_back({path, module, get, can_unload, 1});
  *entry = get;
  return S_OK;
}

// Looks the module up by path again, because entries may have moved in the vector while the server
// was being called.
void release_module(const std::u16string &path) {
  module_cache &cache = modules();
  std::lock_guard<std::mutex> lock(cache.mu);
  for (auto &m : cache.modules)
    if (m.path == path && m.busy) --m.busy;
}

}  // namespace

HRESULT read_inproc_server(REFCLSID clsid, inproc_server *out) {
  WCHAR text[39];
  StringFromGUID2(clsid, text, 39);
  std::u16string path = u"CLSID\\";
  path += reinterpret_cast<const char16_t *>(text);
  path += u"\\InprocServer32";
  registry_key key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key.key) !=
      ERROR_SUCCESS)
    return REGDB_E_CLASSNOTREG;
  if (!read_string(key.key, nullptr, &out->module) || out->module.empty()) return REGDB_E_CLASSNOTREG;
  std::u16string model;
  // A missing or unknown ThreadingModel leaves this value and is not an error.
  out->model = threading_model::unspecified;
  if (read_string(key.key, u"ThreadingModel", &model)) {
    if (same_text_ignoring_case(model, u"apartment")) out->model = threading_model::apartment;
    else if (same_text_ignoring_case(model, u"free")) out->model = threading_model::free;
    else if (same_text_ignoring_case(model, u"both")) out->model = threading_model::both;
    else if (same_text_ignoring_case(model, u"neutral")) out->model = threading_model::neutral;
  }
  return S_OK;
}

HRESULT server_class_object(const std::u16string &module, REFCLSID clsid, REFIID riid, void **ppv) {
  LPFNGETCLASSOBJECT entry = nullptr;
  HRESULT hr = acquire_module(module, &entry);
  if (FAILED(hr)) return hr;
  // Called without the cache lock, so the server may itself create objects from other modules. The
  // busy count keeps the module loaded meanwhile.
  hr = entry(clsid, riid, ppv);
  release_module(module);
  return hr;
}

}  // namespace qm::com

using namespace qm::com;

WINOLEAPI_(void) CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved) {
  qm::api_entry();
  (void)dwUnloadDelay;
  (void)dwReserved;
  module_cache &cache = modules();
  std::lock_guard<std::mutex> lock(cache.mu);
  for (auto it = cache.modules.begin(); it != cache.modules.end();) {
    // The busy test comes first: during a first DllGetClassObject call the module may hold no
    // objects yet and would agree to be unloaded.
    if (it->busy == 0 && it->can_unload_now && it->can_unload_now() == S_OK) {
      FreeLibrary(it->module);
      it = cache.modules.erase(it);
    } else {
      ++it;
    }
  }
}

WINOLEAPI_(void) CoFreeUnusedLibraries(void) {
  qm::api_entry();
  CoFreeUnusedLibrariesEx(INFINITE, 0);
}
