/*
 * Decides from the number alone which VARTYPE values are accepted and how many bytes one element
 * of a type takes.
 */
#include "oleaut/vartype.h"

namespace qm::oleaut {

HRESULT validate_vartype(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  VARTYPE extra = vt & ~VT_TYPEMASK;
  if (extra & (VT_VECTOR | VT_RESERVED)) return DISP_E_BADVARTYPE;
  // 15 is unassigned, between VT_DECIMAL (14) and VT_I1 (16), and would pass the range test below.
  if (base == 15) return DISP_E_BADVARTYPE;
  bool plain = base < VT_VOID || base == VT_RECORD || base == VT_CLSID;
  if (!plain) return DISP_E_BADVARTYPE;
  // Arrays of, and references to, nothing are not types.
  if ((extra & (VT_BYREF | VT_ARRAY)) && base <= VT_NULL) return DISP_E_BADVARTYPE;
  return S_OK;
}

// Expects a bare type: with VT_BYREF or VT_ARRAY still set, no case matches and the answer is 0.
ULONG element_size(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_BOOL:
    case VT_I2:
    case VT_UI2: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_INT_PTR:
    case VT_UINT_PTR:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return sizeof(void *);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_RECORD: return 32;
    default: return 0;
  }
}

}  // namespace qm::oleaut
