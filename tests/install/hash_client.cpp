// A COM client built against the installed headers only (the layer's and
// the components' interfaces, found through qmwin.pc): it asks the registry
// for QmSig.Hash, so the installed server loads as any client would load it,
// and prints the SHA-256 digest of "abc" in hex.
#define INITGUID
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "com_object.h"
#include "quillmere/com/hash.h"

using quillmere::jni::bstr_ptr;
using quillmere::jni::com_ptr;
using quillmere::jni::variant;
using qmvk_test::com_scope;

int main() {
  com_scope com(COINIT_APARTMENTTHREADED);
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(OLESTR("QmSig.Hash"), &clsid);
  if (FAILED(hr)) {
    std::fprintf(stderr, "hash_client: QmSig.Hash is not registered (0x%08lx)\n", static_cast<unsigned long>(hr));
    return 1;
  }
  com_ptr<QmSigCOMLib::IHash> hash;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QmSigCOMLib::IID_IHash, hash.put_void());
  if (FAILED(hr)) {
    std::fprintf(stderr, "hash_client: CoCreateInstance failed (0x%08lx)\n", static_cast<unsigned long>(hr));
    return 1;
  }
  variant text;
  V_VT(text.get()) = VT_BSTR;
  V_BSTR(text.get()) = SysAllocString(OLESTR("abc"));
  bstr_ptr digest;
  if (FAILED(hash->put_Type(QmSigCOMLib::HashType_SHA256)) || FAILED(hash->Add(*text.get())) ||
      FAILED(hash->get_Hash(digest.put()))) {
    std::fprintf(stderr, "hash_client: the Hash failed\n");
    return 1;
  }
  const auto *bytes = reinterpret_cast<const unsigned char *>(digest.get());
  for (UINT i = 0; i < SysStringByteLen(digest.get()); ++i) std::printf("%02x", bytes[i]);
  std::printf("\n");
  return 0;
}
