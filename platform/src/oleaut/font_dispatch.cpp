// The font's properties through IDispatch, by their standard DISPIDs.
#include <oleauto.h>

#include "oleaut/font.h"

namespace qm::oleaut {

namespace {

// The type is what put_property converts an incoming value to before it calls the setter.
struct font_member {
  const char *name;
  DISPID id;
  VARTYPE type;
};
// Name lookup, the check of ids and the conversion on writing all use this table. A new property
// also needs a case in both get_property and put_property; without the latter a write would
// succeed and store nothing.
const font_member members[] = {
    {"Name", DISPID_FONT_NAME, VT_BSTR},       {"Size", DISPID_FONT_SIZE, VT_CY},
    {"Bold", DISPID_FONT_BOLD, VT_BOOL},       {"Italic", DISPID_FONT_ITALIC, VT_BOOL},
    {"Underline", DISPID_FONT_UNDER, VT_BOOL}, {"Strikethrough", DISPID_FONT_STRIKE, VT_BOOL},
    {"Weight", DISPID_FONT_WEIGHT, VT_I2},     {"Charset", DISPID_FONT_CHARSET, VT_I2},
};

const font_member *member_of(DISPID id) {
  for (const auto &m : members)
    if (m.id == id) return &m;
  return nullptr;
}

// Folds ASCII letters only, independent of locale. A shorter b ends the loop at its terminator,
// which differs from the letter in a, so nothing past its end is read; a longer b fails the last
// test.
bool same_name_nocase(const char *a, LPCOLESTR b) {
  auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (; *a; ++a, ++b)
    if (lower(static_cast<unsigned char>(*a)) != lower(*b)) return false;
  return *b == 0;
}

// VARIANT_TRUE is -1 while TRUE is 1, so a BOOL cannot be copied across unchanged.
VARIANT_BOOL as_variant_bool(BOOL b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

HRESULT standard_font::GetTypeInfoCount(UINT *pctinfo) {
  if (!pctinfo) return E_INVALIDARG;
  *pctinfo = 0;  // no type libraries here
  return S_OK;
}

HRESULT standard_font::GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  // The count reported above is 0, which leaves no valid index.
  return DISP_E_BADINDEX;
}

HRESULT standard_font::GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID, DISPID *rgDispId) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!rgszNames || !rgDispId || !cNames) return E_INVALIDARG;
  HRESULT hr = S_OK;
  rgDispId[0] = DISPID_UNKNOWN;
  // Only the first name can be a property; any that follow would be argument names. "size" finds
  // Size, as case is ignored.
  for (const auto &m : members)
    if (rgszNames[0] && same_name_nocase(m.name, rgszNames[0])) rgDispId[0] = m.id;
  if (rgDispId[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  // The properties take no named arguments.
  for (UINT i = 1; i < cNames; ++i) {
    // The id of the first name stays filled in even though the call as a whole reports an unknown
    // name.
    rgDispId[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT standard_font::get_property(DISPID id, VARIANT *result) {
  font_properties p = snapshot();
  VariantInit(result);
  switch (id) {
    case DISPID_FONT_NAME:
      result->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(p.name.data()), UINT(p.name.size()));
      if (!result->bstrVal) return E_OUTOFMEMORY;
      // The type is set only after the allocation succeeded, so on failure the variant is still
      // empty.
      result->vt = VT_BSTR;
      return S_OK;
    case DISPID_FONT_SIZE: result->vt = VT_CY, result->cyVal = p.size; return S_OK;
    case DISPID_FONT_BOLD: {
      BOOL bold = FALSE;
      // Asks the getter so that the bold threshold stays in one place. This can lock again because
      // snapshot has already let go.
      get_Bold(&bold);
      result->vt = VT_BOOL, result->boolVal = as_variant_bool(bold);
      return S_OK;
    }
    case DISPID_FONT_ITALIC: result->vt = VT_BOOL, result->boolVal = as_variant_bool(p.italic); return S_OK;
    case DISPID_FONT_UNDER: result->vt = VT_BOOL, result->boolVal = as_variant_bool(p.underline); return S_OK;
    case DISPID_FONT_STRIKE: result->vt = VT_BOOL, result->boolVal = as_variant_bool(p.strikethrough); return S_OK;
    case DISPID_FONT_WEIGHT: result->vt = VT_I2, result->iVal = p.weight; return S_OK;
    case DISPID_FONT_CHARSET: result->vt = VT_I2, result->iVal = p.charset; return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT standard_font::put_property(DISPID id, const VARIANT &value, LCID lcid) {
  const font_member *m = member_of(id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  VARIANT v;
  VariantInit(&v);
  // The conversion follows the caller's locale, so a size given as text is read with that locale's
  // decimal separator. The result is a separate copy and the caller's argument stays untouched.
  HRESULT hr = VariantChangeTypeEx(&v, &value, lcid, 0, m->type);
  if (FAILED(hr)) return hr;
  switch (id) {
    case DISPID_FONT_NAME: hr = put_Name(v.bstrVal); break;
    case DISPID_FONT_SIZE: hr = put_Size(v.cyVal); break;
    // The comparison turns VARIANT_TRUE, -1, into 1, so the stored flag is an ordinary TRUE.
    case DISPID_FONT_BOLD: hr = put_Bold(v.boolVal != 0); break;
    case DISPID_FONT_ITALIC: hr = put_Italic(v.boolVal != 0); break;
    case DISPID_FONT_UNDER: hr = put_Underline(v.boolVal != 0); break;
    case DISPID_FONT_STRIKE: hr = put_Strikethrough(v.boolVal != 0); break;
    case DISPID_FONT_WEIGHT: hr = put_Weight(v.iVal); break;
    case DISPID_FONT_CHARSET: hr = put_Charset(v.iVal); break;
  }
  // put_Name has made its own copy by now, so the converted string can be freed.
  VariantClear(&v);
  return hr;
}

HRESULT standard_font::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
                              VARIANT *pVarResult, EXCEPINFO *, UINT *puArgErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!pDispParams) return E_INVALIDARG;
  if (!member_of(dispIdMember)) return DISP_E_MEMBERNOTFOUND;
  // Reading is tested first, so a call that combines the method and property-get flags, as some
  // script callers do, is a read.
  if (wFlags & DISPATCH_PROPERTYGET) {
    if (pDispParams->cArgs) return DISP_E_BADPARAMCOUNT;
    VARIANT value;
    HRESULT hr = get_property(dispIdMember, &value);
    if (FAILED(hr)) return hr;
    if (pVarResult) {
      // Frees what the caller's variant held, which must therefore be initialised. The plain copy
      // that follows hands over ownership of any string, so value must not be cleared as well.
      VariantClear(pVarResult);
      *pVarResult = value;
    } else {
      VariantClear(&value);
    }
    return S_OK;
  }
  if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (pDispParams->cArgs != 1 || !pDispParams->rgvarg) return DISP_E_BADPARAMCOUNT;
    HRESULT hr = put_property(dispIdMember, pDispParams->rgvarg[0], lcid);
    // The single argument has index 0, so that is the one to blame.
    if (FAILED(hr) && puArgErr) *puArgErr = 0;
    return hr;
  }
  // Reached when neither reading nor writing was asked for, such as a plain method call.
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace qm::oleaut
