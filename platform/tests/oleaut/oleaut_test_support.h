// Helpers shared by the OLE Automation suites. Portable: only the Win32
// API, so the suites also build with MinGW-w64 and run under Wine.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace oleaut_test {

using ole_string = std::basic_string<OLECHAR>;

// Each char goes through unsigned char first, so a byte above 127 becomes 128..255 instead of
// being sign-extended into a large OLECHAR.
inline ole_string ole(const char *ascii) {
  ole_string s;
  for (; *ascii; ++ascii) s.push_back(OLECHAR(static_cast<unsigned char>(*ascii)));
  return s;
}

// The length is explicit, so embedded nulls are kept. A unit of 128 or more becomes '?', which
// lets a test print or compare the text but not recover the original.
inline std::string narrow(const OLECHAR *s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r.push_back(s[i] < 128 ? char(s[i]) : '?');
  return r;
}

// Wine's ntdll exports wine_get_version and the Windows one does not, so finding the symbol is the
// test.
inline bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(TEXT("ntdll.dll"));
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Owns one BSTR.
class bstr_holder {
 public:
  bstr_holder() = default;
  explicit bstr_holder(BSTR b) : b_(b) {}
  explicit bstr_holder(const char *ascii) {
    ole_string s = ole(ascii);
    // The length is passed, so an empty literal gives an allocated zero-length BSTR, not a null
    // one. text() keeps the two apart.
    b_ = SysAllocStringLen(s.data(), UINT(s.size()));
  }
  ~bstr_holder() { SysFreeString(b_); }
  bstr_holder(const bstr_holder &) = delete;
  bstr_holder &operator=(const bstr_holder &) = delete;
  BSTR get() const { return b_; }
  // Frees the current string before exposing the slot, so one holder can serve several out
  // parameters in turn without a leak.
  BSTR *out() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  // Ownership passes to the caller and the destructor then has only null to free. The tests use
  // this to move a string into a VARIANT.
  BSTR release() {
    BSTR b = b_;
    b_ = nullptr;
    return b;
  }
  std::string text() const { return b_ ? narrow(b_, SysStringLen(b_)) : std::string("<null>"); }

 private:
  BSTR b_ = nullptr;
};

// Owns one VARIANT, cleared on destruction.
struct variant_holder {
  VARIANT v;
  variant_holder() { VariantInit(&v); }
  ~variant_holder() { VariantClear(&v); }
  variant_holder(const variant_holder &) = delete;
  variant_holder &operator=(const variant_holder &) = delete;
  // Lets a holder be passed straight to the API and to macros such as V_VT(&holder). As a result,
  // & never yields the address of the holder itself.
  VARIANT *operator&() { return &v; }
};

// Owns one SAFEARRAY.
class safearray_holder {
 public:
  explicit safearray_holder(SAFEARRAY *a = nullptr) : a_(a) {}
  // Null is accepted, but a locked array is refused and stays allocated, so a test must balance
  // its locks before the holder goes out of scope.
  ~safearray_holder() { SafeArrayDestroy(a_); }
  safearray_holder(const safearray_holder &) = delete;
  safearray_holder &operator=(const safearray_holder &) = delete;
  SAFEARRAY *get() const { return a_; }
  SAFEARRAY **out() {
    SafeArrayDestroy(a_);
    a_ = nullptr;
    return &a_;
  }
  SAFEARRAY *release() {
    SAFEARRAY *a = a_;
    a_ = nullptr;
    return a;
  }

 private:
  SAFEARRAY *a_;
};

// A COM object that only counts its references.
class counted_object : public IDispatch {
 public:
  // Starts at 1 for the test's own reference. Release never deletes, so the object can live on the
  // stack and refs can still be read after others have let go.
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  // The value property (DISPID_VALUE) is the number 42.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *, VARIANT *result, EXCEPINFO *,
                                   UINT *) override {
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (result) {
      VariantInit(result);
      V_VT(result) = VT_I4;
      V_I4(result) = 42;
    }
    return S_OK;
  }
};

}  // namespace oleaut_test
