// What the spy peers keep of a VARIANT they were handed: a copy that keeps
// a null BSTR null, so a suite sees exactly what was sent.
#pragma once
#include <windows.h>
#include <oleauto.h>

namespace qmvk_test {

inline VARIANT copy_of(const VARIANT &v) {
  VARIANT c;
  VariantInit(&c);
  if (V_VT(&v) == VT_BSTR && !V_BSTR(&v)) {
    V_VT(&c) = VT_BSTR;
    V_BSTR(&c) = nullptr;
  } else {
    VariantCopy(&c, &v);
  }
  return c;
}

}  // namespace qmvk_test
