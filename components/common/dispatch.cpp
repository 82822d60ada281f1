/*
 * Serves late-bound calls from a table of members. A name is first resolved to a DISPID; invoke
 * then finds the entry with that DISPID, checks the shape of the call and passes it to the entry's
 * get or put function. Access by name builds the same call structure and goes through invoke as
 * well, so both routes meet the same checks. The remaining functions support those entry
 * functions: they convert arguments, store scalar results and turn a failed HRESULT into exception
 * details.
 */
#include "dispatch.h"

namespace quillmere::components::dispatch {

namespace {

// Only A to Z are folded; other letters, accented ones included, must match exactly.
char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// Automation names compare without regard to case.
bool same_name(const char16_t *a, const OLECHAR *b) {
  for (; *a && *b; ++a, ++b)
    if (fold(*a) != fold(static_cast<char16_t>(*b))) return false;
  // Both strings must end together, otherwise "Item" would match "Items".
  return *a == 0 && *b == 0;
}

const member *find(std::span<const member> members, DISPID id) {
  for (const member &m : members)
    if (m.id == id) return &m;
  return nullptr;
}

}  // namespace

HRESULT get_ids_of_names(std::span<const member> members, REFIID riid, LPOLESTR *names, UINT count, DISPID *ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (!names || !ids) return E_INVALIDARG;
  HRESULT hr = S_OK;
  ids[0] = DISPID_UNKNOWN;
  if (names[0])
    for (const member &m : members)
      if (same_name(m.name, names[0])) ids[0] = m.id;
  // Only names[0] can be a member. With count 3 and a known first name, ids becomes {id,
  // DISPID_UNKNOWN, DISPID_UNKNOWN} and the answer is DISP_E_UNKNOWNNAME, though the first id is
  // usable.
  if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  // No member takes named arguments.
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT invoke(std::span<const member> members, IDispatch *self, DISPID id, REFIID riid, call &c) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const member *m = find(members, id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  if (c.params && c.params->cArgs && !c.params->rgvarg) return E_INVALIDARG;
  // Initialised without clearing, so whatever the caller's VARIANT held is overwritten, not freed.
  // A put or a failed call then leaves it VT_EMPTY.
  if (c.result) VariantInit(c.result);
  // Tested before the get flags, so a call that carries both kinds is a put. By-reference puts
  // share the same put function.
  if (c.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!m->put) return DISP_E_MEMBERNOTFOUND;
    // Automation passes the new value of a property as a named argument with the id
    // DISPID_PROPERTYPUT; it must be the only named one.
    if (!c.params || c.params->cNamedArgs != 1 || !c.params->rgdispidNamedArgs ||
        c.params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_PARAMNOTOPTIONAL;
    return m->put(self, *m, c);
  }
  if (!(c.flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) || !m->get) return DISP_E_MEMBERNOTFOUND;
  if (c.params && c.params->cNamedArgs) return DISP_E_NONAMEDARGS;
  return m->get(self, *m, c);
}

namespace {

const member *find_by_name(std::span<const member> members, const OLECHAR *name) {
  if (!name) return nullptr;
  for (const member &m : members)
    if (same_name(m.name, name)) return &m;
  return nullptr;
}

}  // namespace

HRESULT get_by_name(std::span<const member> members, IDispatch *self, const OLECHAR *name, VARIANT *value) {
  const member *m = find_by_name(members, name);
  if (!m) return DISP_E_UNKNOWNNAME;
  if (!m->get) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{};
  // No EXCEPINFO: a failing operation answers its own HRESULT, and its
  // error object stays the thread's.
  call c{DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr};
  return invoke(members, self, m->id, IID_NULL, c);
}

HRESULT put_by_name(std::span<const member> members, IDispatch *self, const OLECHAR *name, const VARIANT &value) {
  const member *m = find_by_name(members, name);
  if (!m) return DISP_E_UNKNOWNNAME;
  if (!m->put) return DISP_E_MEMBERNOTFOUND;
  VARIANT arg = value;  // a shallow copy: the callee does not own what it points to
  DISPID named = DISPID_PROPERTYPUT;
  // One argument, which is also the one named argument: the shape invoke demands of a put.
  DISPPARAMS params{&arg, &named, 1, 1};
  call c{DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr};
  return invoke(members, self, m->id, IID_NULL, c);
}

HRESULT operation_failed(HRESULT hr, call &c) {
  if (!c.exception) return hr;
  EXCEPINFO &e = *c.exception;
  e = EXCEPINFO{};
  e.scode = hr;
  com_ptr<IErrorInfo> info;
  // GetErrorInfo takes the error object off the thread, so afterwards its text is only in
  // EXCEPINFO, whose strings the caller must free. With no object, only scode is filled in.
  if (GetErrorInfo(0, info.put()) == S_OK && info) {
    info->GetSource(&e.bstrSource);
    info->GetDescription(&e.bstrDescription);
    info->GetHelpFile(&e.bstrHelpFile);
    info->GetHelpContext(&e.dwHelpContext);
  }
  return DISP_E_EXCEPTION;
}

const VARIANT &unwrap(const VARIANT &v) {
  // Follows one level of reference only.
  if (V_VT(&v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(&v)) return *V_VARIANTREF(&v);
  return v;
}

HRESULT coerce(const VARIANT &src, VARTYPE vt, VARIANT &dst) {
  // dst must be an initialised VARIANT, since VariantChangeType clears it before writing.
  return VariantChangeType(&dst, const_cast<VARIANT *>(&unwrap(src)), 0, vt);
}

namespace detail {

HRESULT store_result(VARIANT *result, VARTYPE vt, const void *value) {
  if (!result) return S_OK;
  // value is read through a cast chosen by vt, so the two must agree: VT_BOOL needs a VARIANT_BOOL
  // behind the pointer. A type not listed resets the tag to VT_EMPTY.
  V_VT(result) = vt;
  switch (vt) {
    case VT_I4: V_I4(result) = *static_cast<const LONG *>(value); break;
    case VT_I2: V_I2(result) = *static_cast<const SHORT *>(value); break;
    case VT_BOOL: V_BOOL(result) = *static_cast<const VARIANT_BOOL *>(value); break;
    case VT_R4: V_R4(result) = *static_cast<const FLOAT *>(value); break;
    case VT_R8: V_R8(result) = *static_cast<const DOUBLE *>(value); break;
    case VT_DATE: V_DATE(result) = *static_cast<const DATE *>(value); break;
    default: V_VT(result) = VT_EMPTY; break;
  }
  return S_OK;
}

}  // namespace detail

}  // namespace quillmere::components::dispatch
