// The base of every component class: a dual-interface COM object that
// answers IUnknown, IDispatch, each of its own interfaces (a base interface
// and the extensions built on it, the most derived one last) and
// ISupportErrorInfo for all of them. Derived supplies
//   static constexpr std::u16string_view source;       // its ProgID, the errors' source
//   static std::span<const dispatch::member> members(); // its late-bound names
#pragma once
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "dispatch.h"
#include "error_info.h"
#include "guarded_state.h"
#include "module.h"

namespace quillmere::components {

template <class Derived, class... Interfaces>
class automation_object : public std::tuple_element_t<sizeof...(Interfaces) - 1, std::tuple<Interfaces...>>,
                          public ISupportErrorInfo {
 public:
  using primary = std::tuple_element_t<sizeof...(Interfaces) - 1, std::tuple<Interfaces...>>;

  static bool implements(REFIID iid) { return ((iid == __uuidof(Interfaces)) || ...); }

  // Creates an object of Derived and answers its interface iid.
  static HRESULT create(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto *object = new (std::nothrow) Derived();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || implements(iid)) {
      *out = static_cast<primary *>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo *>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const auto left = static_cast<ULONG>(InterlockedDecrement(&refs_));
    if (left == 0) delete static_cast<Derived *>(this);
    return left;
  }

  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override { return implements(iid) ? S_OK : S_FALSE; }

  STDMETHODIMP GetTypeInfoCount(UINT *count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    return dispatch::get_ids_of_names(Derived::members(), riid, names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *exception, UINT *arg_error) override {
    dispatch::call c{flags, params, result, exception, arg_error};
    return dispatch::invoke(Derived::members(), static_cast<primary *>(this), id, riid, c);
  }

 protected:
  automation_object() = default;
  virtual ~automation_object() = default;

  static HRESULT fail(HRESULT hr, REFIID iid, std::u16string_view description) {
    return report_error(hr, iid, Derived::source, description);
  }
  static HRESULT not_yet(REFIID iid, std::u16string_view operation) {
    return not_implemented_yet(iid, Derived::source, operation);
  }
  static HRESULT reserved(REFIID iid, std::u16string_view operation) {
    return reserved_slot(iid, Derived::source, operation);
  }

  // What GetProperty/SetProperty offer beside a class's own named
  // properties: each property of the member table, read or written by its
  // name. A name that is not there, or cannot be read (written), is refused
  // with a description naming it; the operation's own failure comes back
  // as it is.
  HRESULT get_member_property(REFIID iid, BSTR name, VARIANT *value) {
    const HRESULT hr = dispatch::get_by_name(Derived::members(), static_cast<primary *>(this), name, value);
    return refused_name(hr, iid, u"GetProperty", name);
  }
  HRESULT set_member_property(REFIID iid, BSTR name, const VARIANT &value) {
    const HRESULT hr = dispatch::put_by_name(Derived::members(), static_cast<primary *>(this), name, value);
    return refused_name(hr, iid, u"SetProperty", name);
  }

  // The getters and setters of plain settings kept in a guarded_state:
  // a read copies the field under the lock, a write replaces it.
  template <class State, class T>
  HRESULT read_setting(guarded_state<State> &state, T State::*field, T *out, REFIID iid, std::u16string_view operation) {
    if (!out) return fail(E_POINTER, iid, std::u16string(operation) + u": the out pointer is null");
    *out = (*state.lock()).*field;
    return S_OK;
  }
  template <class State>
  HRESULT read_setting(guarded_state<State> &state, std::u16string State::*field, BSTR *out, REFIID iid,
                       std::u16string_view operation) {
    if (!out) return fail(E_POINTER, iid, std::u16string(operation) + u": the out pointer is null");
    const std::u16string text = (*state.lock()).*field;
    *out = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), static_cast<UINT>(text.size()));
    return *out ? S_OK : fail(E_OUTOFMEMORY, iid, std::u16string(operation) + u": out of memory");
  }
  template <class State, class T> static HRESULT write_setting(guarded_state<State> &state, T State::*field, T value) {
    (*state.lock()).*field = std::move(value);
    return S_OK;
  }

  // The whole GetProperty/SetProperty of a class whose every named property
  // is one of its members: the out value starts empty, the flag says stored.
  HRESULT get_property_of_members(REFIID iid, BSTR name, VARIANT *value) {
    if (!value) return fail(E_POINTER, iid, u"GetProperty: the out pointer is null");
    VariantInit(value);
    return get_member_property(iid, name, value);
  }
  HRESULT set_property_of_members(REFIID iid, BSTR name, const VARIANT &value, VARIANT_BOOL *done) {
    if (done) *done = VARIANT_FALSE;
    const HRESULT hr = set_member_property(iid, name, value);
    if (SUCCEEDED(hr) && done) *done = VARIANT_TRUE;
    return hr;
  }

  static std::u16string text_of(BSTR s) {
    return s ? std::u16string(reinterpret_cast<const char16_t *>(s), SysStringLen(s)) : std::u16string();
  }
  // Property names compare as Automation names do, without regard to case.
  static bool is_name(BSTR name, const char16_t *wanted) {
    return name && CompareStringOrdinal(name, -1, reinterpret_cast<LPCWCH>(wanted), -1, TRUE) == CSTR_EQUAL;
  }

 private:
  static HRESULT refused_name(HRESULT hr, REFIID iid, std::u16string_view operation, BSTR name) {
    if (hr == DISP_E_UNKNOWNNAME)
      return fail(hr, iid, std::u16string(operation) + u": no property \"" + text_of(name) + u"\"");
    if (hr == DISP_E_MEMBERNOTFOUND)
      return fail(hr, iid,
                  std::u16string(operation) + u": the property \"" + text_of(name) + u"\" cannot be " +
                      (operation == u"GetProperty" ? u"read" : u"written"));
    return hr;
  }

  LONG volatile refs_ = 1;
  module_lock lock_;
};

// One line per operation that a later version fills in, or per reserved
// slot; the error's description names the interface and the operation.
#define QM_NOT_YET(iface, method, params) \
  STDMETHODIMP method params override { return not_yet(IID_##iface, u"" #iface "::" #method); }
#define QM_RESERVED(iface, method) \
  STDMETHODIMP method() override { return reserved(IID_##iface, u"" #iface "::" #method); }

}  // namespace quillmere::components
