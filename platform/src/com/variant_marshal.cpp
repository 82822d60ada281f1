/*
 * Walks VARIANTs and SAFEARRAYs and applies a slot function to the interface pointers found in
 * them. walk_variant and walk_array call each other for nested values, with slot_to_neutral or
 * slot_from_neutral doing the replacement. Type tags and array flags are left unchanged, so the
 * second pass finds the packets in the same slots and with the same IIDs as the first. variant_has
 * and array_has make the same walk without changing anything.
 */
#include "com/variant_marshal.h"

#include "com/packet.h"

namespace qm::com {

namespace {

// VT_BYREF | VT_VARIANT chains deeper than this are not followed.
constexpr int max_depth = 16;

using slot_function = HRESULT (*)(IUnknown **slot, REFIID iid, apartment *a);

HRESULT slot_to_neutral(IUnknown **slot, REFIID iid, apartment *source) {
  IUnknown *p = *slot;
  if (!p) return S_OK;
  IUnknown *packed = nullptr;
  const HRESULT hr = pack_interface(p, iid, source, &packed);
  // Released even when packing failed, since the slot is overwritten either way. packed starts as
  // null, so a failure that leaves it untouched clears the slot.
  p->Release();
  *slot = packed;
  return hr;
}

HRESULT slot_from_neutral(IUnknown **slot, REFIID iid, apartment *dest) {
  IUnknown *packed = *slot;
  if (!packed) return S_OK;
  void *out = nullptr;
  const HRESULT hr = unpack_interface(packed, iid, dest, &out);
  // The packet's reference is given up on failure too; the slot then holds whatever out was left
  // as, initially null.
  packed->Release();
  *slot = static_cast<IUnknown *>(out);
  return hr;
}

void keep_first(HRESULT &first, HRESULT hr) {
  // Results S_OK, E_FAIL, E_OUTOFMEMORY give E_FAIL. Success codes such as S_FALSE are not kept.
  if (SUCCEEDED(first) && FAILED(hr)) first = hr;
}

ULONG element_count(const SAFEARRAY *a) {
  // Without data the count is 0, so the loops over the elements do not touch a null pvData.
  if (a->cDims == 0 || !a->pvData) return 0;
  const SAFEARRAYBOUND *bounds = &a->rgsabound[0];
  ULONG count = 1;
  // Dimensions of 3 and 4 elements give 12; one empty dimension gives 0.
  for (USHORT d = 0; d < a->cDims; ++d) count *= bounds[d].cElements;
  return count;
}

HRESULT walk_variant(VARIANT *v, slot_function f, apartment *a, int depth);

HRESULT walk_array(SAFEARRAY *sa, slot_function f, apartment *a, int depth) {
  if (!sa) return S_OK;
  const ULONG count = element_count(sa);
  HRESULT first = S_OK;
  if (sa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    // The elements are treated as pointers only if their size agrees with the flag; otherwise the
    // array is left as it is.
    if (sa->cbElements != sizeof(IUnknown *)) return S_OK;
    // FADF_DISPATCH decides when both flags are set.
    const IID &iid = (sa->fFeatures & FADF_DISPATCH) ? IID_IDispatch : IID_IUnknown;
    auto **slots = static_cast<IUnknown **>(sa->pvData);
    for (ULONG i = 0; i < count; ++i) keep_first(first, f(&slots[i], iid, a));
  } else if (sa->fFeatures & FADF_VARIANT) {
    if (sa->cbElements != sizeof(VARIANT)) return S_OK;
    auto *items = static_cast<VARIANT *>(sa->pvData);
    for (ULONG i = 0; i < count; ++i) keep_first(first, walk_variant(&items[i], f, a, depth + 1));
  }
  return first;
}

HRESULT walk_variant(VARIANT *v, slot_function f, apartment *a, int depth) {
  // Depths 0 to 16 are visited. Anything deeper is left unconverted and reported as S_OK, which
  // also ends the walk of a VT_BYREF VARIANT that points to itself.
  if (!v || depth > max_depth) return S_OK;
  const VARTYPE vt = v->vt;
  const VARTYPE base = vt & VT_TYPEMASK;
  // Tested before VT_BYREF, because both bits can be set: the array is then reached through
  // pparray. Its elements are judged by the array's own flags, not by base.
  if (vt & VT_ARRAY) {
    SAFEARRAY *sa = (vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    return walk_array(sa, f, a, depth);
  }
  if (vt & VT_BYREF) {
    switch (base) {
      case VT_UNKNOWN: return v->ppunkVal ? f(v->ppunkVal, IID_IUnknown, a) : S_OK;
      case VT_DISPATCH: return v->ppdispVal ? f(reinterpret_cast<IUnknown **>(v->ppdispVal), IID_IDispatch, a) : S_OK;
      case VT_VARIANT: return walk_variant(v->pvarVal, f, a, depth + 1);
      default: return S_OK;
    }
  }
  switch (base) {
    case VT_UNKNOWN: return f(&v->punkVal, IID_IUnknown, a);
    case VT_DISPATCH: return f(reinterpret_cast<IUnknown **>(&v->pdispVal), IID_IDispatch, a);
    default: return S_OK;
  }
}

bool array_has(const SAFEARRAY *sa, int depth);

// Must keep the same branches and depth limit as walk_variant, or it would miss slots that the
// conversion changes. Null pointers do not count, as the slot functions skip them.
bool variant_has(const VARIANT *v, int depth) {
  if (!v || depth > max_depth) return false;
  const VARTYPE vt = v->vt;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (vt & VT_ARRAY) return array_has((vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray, depth);
  if (vt & VT_BYREF) {
    switch (base) {
      case VT_UNKNOWN: return v->ppunkVal && *v->ppunkVal;
      case VT_DISPATCH: return v->ppdispVal && *v->ppdispVal;
      case VT_VARIANT: return variant_has(v->pvarVal, depth + 1);
      default: return false;
    }
  }
  if (base == VT_UNKNOWN) return v->punkVal != nullptr;
  if (base == VT_DISPATCH) return v->pdispVal != nullptr;
  return false;
}

bool array_has(const SAFEARRAY *sa, int depth) {
  if (!sa) return false;
  const ULONG count = element_count(sa);
  if (sa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    if (sa->cbElements != sizeof(IUnknown *)) return false;
    auto *const *slots = static_cast<IUnknown *const *>(sa->pvData);
    // Stops at the first pointer found; an array holding nothing but nulls gives false.
    for (ULONG i = 0; i < count; ++i)
      if (slots[i]) return true;
  } else if (sa->fFeatures & FADF_VARIANT) {
    if (sa->cbElements != sizeof(VARIANT)) return false;
    const auto *items = static_cast<const VARIANT *>(sa->pvData);
    for (ULONG i = 0; i < count; ++i)
      if (variant_has(&items[i], depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool variant_has_interfaces(const VARIANT *v) { return variant_has(v, 0); }
bool array_has_interfaces(const SAFEARRAY *a) { return array_has(a, 0); }

HRESULT variant_to_neutral(VARIANT *v, apartment *source) { return walk_variant(v, slot_to_neutral, source, 0); }
HRESULT variant_from_neutral(VARIANT *v, apartment *dest) { return walk_variant(v, slot_from_neutral, dest, 0); }
// Starting at depth 0 puts VARIANT elements at depth 1, the same as for an array held by an
// outermost VARIANT.
HRESULT array_to_neutral(SAFEARRAY *a, apartment *source) { return walk_array(a, slot_to_neutral, source, 0); }
HRESULT array_from_neutral(SAFEARRAY *a, apartment *dest) { return walk_array(a, slot_from_neutral, dest, 0); }

}  // namespace qm::com
