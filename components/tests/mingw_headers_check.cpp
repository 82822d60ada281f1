// Compiled (never run) by MinGW-w64 against its own Windows headers: the interface
// headers are plain Windows C++.
#include <windows.h>

#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"

namespace {

// A client calls through the declared operations and asks for __uuidof.
HRESULT digest_of_abc(QmSigCOMLib::IHash *hash, BSTR *digest) {
  VARIANT text;
  VariantInit(&text);
  V_VT(&text) = VT_BSTR;
  V_BSTR(&text) = SysAllocString(L"abc");
  HRESULT hr = hash->put_Type(QmSigCOMLib::HashType_SHA256);
  if (SUCCEEDED(hr)) hr = hash->Add(text);
  if (SUCCEEDED(hr)) hr = hash->get_Hash(digest);
  VariantClear(&text);
  return hr;
}

[[maybe_unused]] const GUID *const ids[] = {&__uuidof(QmSigCOMLib::ISigCtl2), &__uuidof(QmSigCOMLib::ISigObj3),
                                      &__uuidof(QmSigCOMLib::IDynamicCapture2), &__uuidof(QmSigCOMLib::IeSeal2),
                                      &__uuidof(QmSigCOMLib::IKey), &__uuidof(QmWizCOMLib::IWizCtl),
                                      &__uuidof(QmWizCOMLib::IInputObj), &__uuidof(QmWizCOMLib::IObjectOptions),
                                      &__uuidof(QmWizCOMLib::_IWizCtlEvents)};

}  // namespace

int main() {
  BSTR digest = nullptr;
  return digest_of_abc(nullptr, &digest) == S_OK ? 0 : 1;
}
