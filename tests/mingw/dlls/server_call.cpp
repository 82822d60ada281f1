// Under Wine: registers qmsig.dll as regsvr32 does (the DLL beside this
// program), creates a Hash through the registry and digests "abc" with
// BCrypt's SHA-256, and asks for a Key, which the Windows build leaves out:
// it must answer E_NOTIMPL with a description. Exits 0 when all holds.
#include <windows.h>
#include <ole2.h>
#include <initguid.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

#include "quillmere/com/hash.h"
#include "quillmere/com/key.h"
#include "quillmere/jni/com_ptr.h"

using namespace QmSigCOMLib;
using quillmere::jni::bstr_ptr;
using quillmere::jni::com_ptr;
using quillmere::jni::variant;

namespace {

// Returns 1 so that a failed check in run() can end it in one statement, with the value main()
// exits with.
int failed(const char *what, HRESULT hr) {
  std::printf("FAILED: %s (0x%08lX)\n", what, static_cast<unsigned long>(hr));
  return 1;
}

struct library_free {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};
// CoUninitialize must match each successful CoInitializeEx, S_FALSE included, and must not follow
// a failed one.
struct com_scope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~com_scope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

int run() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so the folder taken from it could be wrong.
  if (length == 0 || length == MAX_PATH) return failed("GetModuleFileNameW", HRESULT_FROM_WIN32(GetLastError()));
  wchar_t *slash = wcsrchr(path, L'\\');
  // Replaces what follows the last backslash: C:\\t\\a.exe becomes C:\\t\\qmsig.dll.
  wcscpy(slash ? slash + 1 : path, L"qmsig.dll");
  std::unique_ptr<HINSTANCE__, library_free> server(LoadLibraryW(path));
  if (!server) return failed("LoadLibraryW qmsig.dll", HRESULT_FROM_WIN32(GetLastError()));
  auto do_register = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
      reinterpret_cast<void *>(GetProcAddress(server.get(), "DllRegisterServer")));
  if (!do_register) return failed("GetProcAddress DllRegisterServer", E_FAIL);

  // Declared after `server` and before the interface pointers: locals are destroyed in reverse, so
  // the objects are released first, then COM is closed, and the DLL holding their code is unloaded
  // last.
  com_scope com;
  if (FAILED(com.hr)) return failed("CoInitializeEx", com.hr);
  // Has to come before the first CoCreateInstance, which finds the DLL through the registry
  // entries written here.
  if (HRESULT hr = do_register(); FAILED(hr)) return failed("DllRegisterServer", hr);

  com_ptr<IHash> hash;
  if (HRESULT hr = CoCreateInstance(CLSID_Hash, nullptr, CLSCTX_INPROC_SERVER, IID_IHash, hash.put_void()); FAILED(hr))
    return failed("CoCreateInstance Hash", hr);
  if (HRESULT hr = hash->put_Type(HashType_SHA256); FAILED(hr)) return failed("put_Type", hr);
  variant data;
  SAFEARRAY *bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
  if (!bytes) return failed("SafeArrayCreateVector", E_OUTOFMEMORY);
  V_VT(data.get()) = VT_ARRAY | VT_UI1;  // the VARIANT owns the array from here
  V_ARRAY(data.get()) = bytes;
  std::memcpy(bytes->pvData, "abc", 3);
  if (HRESULT hr = hash->Add(*data.get()); FAILED(hr)) return failed("Add", hr);
  bstr_ptr digest;
  if (HRESULT hr = hash->get_Hash(digest.put()); FAILED(hr)) return failed("get_Hash", hr);
  // Two bytes a unit, the low one first.
  static const unsigned char expected[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                             0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                             0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  // Sixteen units carry the 32 bytes. SysStringLen reads the stored length, so a zero unit inside
  // the digest would not end the count early.
  if (SysStringLen(digest.get()) != 16) return failed("SHA-256 of \"abc\": not 32 bytes", E_FAIL);
  // Unit 0 must be 0xba | 0x78 << 8 = 0x78ba, and unit 15 must be 0xad15.
  for (UINT i = 0; i < 16; ++i)
    if (digest.get()[i] != (expected[2 * i] | expected[2 * i + 1] << 8))
      return failed("SHA-256 of \"abc\": another digest", E_FAIL);

  com_ptr<IKey> key;
  const HRESULT key_hr = CoCreateInstance(CLSID_Key, nullptr, CLSCTX_INPROC_SERVER, IID_IKey, key.put_void());
  // Any other failure counts as wrong too, such as the one for a class that is not registered.
  if (key_hr != E_NOTIMPL) return failed("CoCreateInstance Key: not E_NOTIMPL", key_hr);
  com_ptr<IErrorInfo> info;
  bstr_ptr description;
  // GetErrorInfo answers S_FALSE, a success code, when the thread has no error object, so only
  // S_OK will do; the || then keeps a null `info` from being used. The call also clears the
  // thread's error object, so it can be read just once.
  if (GetErrorInfo(0, info.put()) != S_OK || FAILED(info->GetDescription(description.put())) ||
      !wcsstr(description.get(), L"left out of the Windows build"))
    return failed("CoCreateInstance Key: no description of what is left out", key_hr);
  std::printf("qmsig.dll: registered, SHA-256 of \"abc\" right, Key: %ls\n", description.get());
  return 0;
}

}  // namespace

int main() { return run(); }
