// Late binding for the components' dual interfaces: each class lists its
// members once (name, DISPID, the interface operations behind them) and
// IDispatch::GetIDsOfNames/Invoke serve them by name. Arguments are coerced
// with VariantChangeType to the operation's parameter types; an out
// parameter (always last) becomes the result; trailing VARIANT parameters
// are optional (omitted: VT_ERROR with DISP_E_PARAMNOTFOUND). A failing
// operation answers DISP_E_EXCEPTION with its error object in EXCEPINFO.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bstr.h"
#include "com_ptr.h"

namespace quillmere::components::dispatch {

struct call {
  WORD flags;
  DISPPARAMS *params;
  VARIANT *result;
  EXCEPINFO *exception;
  UINT *arg_error;
};

struct member;
using invoker = HRESULT (*)(IDispatch *self, const member &m, call &c);

struct member {
  const char16_t *name;
  DISPID id;
  invoker get;  // DISPATCH_METHOD or DISPATCH_PROPERTYGET; null: none
  invoker put;  // DISPATCH_PROPERTYPUT; null: read-only
};

HRESULT get_ids_of_names(std::span<const member> members, REFIID riid, LPOLESTR *names, UINT count, DISPID *ids);
HRESULT invoke(std::span<const member> members, IDispatch *self, DISPID id, REFIID riid, call &c);

// A property of the member table, read or written by its name (without
// regard to case): what a class's GetProperty/SetProperty offer for the
// properties it also has as operations. The operation's own HRESULT and
// error object come back; DISP_E_UNKNOWNNAME when no member has the name,
// DISP_E_MEMBERNOTFOUND when it cannot be read (or written).
HRESULT get_by_name(std::span<const member> members, IDispatch *self, const OLECHAR *name, VARIANT *value);
HRESULT put_by_name(std::span<const member> members, IDispatch *self, const OLECHAR *name, const VARIANT &value);

// A failed operation as Invoke reports it: DISP_E_EXCEPTION with the
// thread's error object copied into EXCEPINFO, or hr itself without one.
HRESULT operation_failed(HRESULT hr, call &c);
// VariantChangeType with VT_BYREF sources and VT_VARIANT | VT_BYREF resolved.
HRESULT coerce(const VARIANT &src, VARTYPE vt, VARIANT &dst);
const VARIANT &unwrap(const VARIANT &v);

namespace detail {

template <class T> struct is_interface_ptr : std::false_type {};
template <class I> struct is_interface_ptr<I *> : std::bool_constant<std::is_base_of_v<IUnknown, I>> {};
template <class T>
inline constexpr bool is_out = std::is_pointer_v<T> && !std::is_same_v<T, BSTR> && !is_interface_ptr<T>::value;

template <class M> struct method_traits;
template <class I, class... A> struct method_traits<HRESULT (I::*)(A...)> {
  using iface = I;
  using args = std::tuple<A...>;
};

// Holders of one in-argument, converted from a VARIANT.
template <class T> struct in_arg;
template <VARTYPE VT, class T> struct scalar_in {
  T value{};
  HRESULT load(const VARIANT &src) {
    variant v;
    const HRESULT hr = coerce(src, VT, *v.get());
    if (FAILED(hr)) return hr;
    if constexpr (VT == VT_I4) value = V_I4(v.get());
    if constexpr (VT == VT_I2) value = V_I2(v.get());
    if constexpr (VT == VT_R4) value = V_R4(v.get());
    if constexpr (VT == VT_R8) value = V_R8(v.get());
    return hr;
  }
  T arg() { return value; }
};
template <> struct in_arg<LONG> : scalar_in<VT_I4, LONG> {};
template <> struct in_arg<SHORT> : scalar_in<VT_I2, SHORT> {};
template <> struct in_arg<FLOAT> : scalar_in<VT_R4, FLOAT> {};
template <> struct in_arg<DOUBLE> : scalar_in<VT_R8, DOUBLE> {};
template <> struct in_arg<BSTR> {
  variant held;
  HRESULT load(const VARIANT &src) { return coerce(src, VT_BSTR, *held.get()); }
  BSTR arg() { return V_BSTR(held.get()); }
};
template <> struct in_arg<VARIANT> {
  VARIANT value{};  // a copy of the caller's structure; the caller owns it
  HRESULT load(const VARIANT &src) {
    value = unwrap(src);
    return S_OK;
  }
  VARIANT arg() { return value; }
};
template <class I> struct in_arg<I *> {
  com_ptr<I> held;
  HRESULT load(const VARIANT &src) {
    const VARIANT &v = unwrap(src);
    const VARTYPE vt = V_VT(&v) & ~VT_BYREF;
    if (vt == VT_EMPTY || vt == VT_NULL) return S_OK;
    if (vt != VT_DISPATCH && vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    IUnknown *unknown = (V_VT(&v) & VT_BYREF) ? *V_UNKNOWNREF(&v) : V_UNKNOWN(&v);
    if (!unknown) return S_OK;
    return SUCCEEDED(unknown->QueryInterface(__uuidof(I), held.put_void())) ? S_OK : DISP_E_TYPEMISMATCH;
  }
  I *arg() { return held.get(); }
};

// Holders of the out-argument, stored into Invoke's result.
HRESULT store_result(VARIANT *result, VARTYPE vt, const void *value);
template <class T> struct out_arg {
  static constexpr VARTYPE natural = std::is_same_v<T, LONG>     ? VARTYPE(VT_I4)
                                     : std::is_same_v<T, SHORT>  ? VARTYPE(VT_I2)
                                     : std::is_same_v<T, FLOAT>  ? VARTYPE(VT_R4)
                                     : std::is_same_v<T, DOUBLE> ? VARTYPE(VT_R8)
                                                                 : VARTYPE(VT_EMPTY);
  T value{};
  T *arg() { return &value; }
  void store(VARIANT *result, VARTYPE vt) { store_result(result, vt == VT_EMPTY ? natural : vt, &value); }
};
template <> struct out_arg<BSTR> {
  bstr value;
  BSTR *arg() { return value.put(); }
  void store(VARIANT *result, VARTYPE) {
    if (!result) return;
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = value.detach();
  }
};
template <> struct out_arg<VARIANT> {
  variant value;
  VARIANT *arg() { return value.get(); }
  void store(VARIANT *result, VARTYPE) {
    if (result) value.move_to(result);
  }
};
template <class I> struct out_arg<I *> {
  com_ptr<I> value;
  I **arg() { return value.put(); }
  void store(VARIANT *result, VARTYPE) {
    if (!result) return;
    IDispatch *disp = nullptr;
    if (value && SUCCEEDED(value->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&disp)))) {
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = disp;
    } else {
      V_VT(result) = VT_UNKNOWN;
      V_UNKNOWN(result) = value.detach();
    }
  }
};

template <class A> using holder = std::conditional_t<is_out<A>, out_arg<std::remove_pointer_t<A>>, in_arg<A>>;

template <class Args, std::size_t... Is> constexpr std::array<bool, sizeof...(Is)> out_flags(std::index_sequence<Is...>) {
  return {is_out<std::tuple_element_t<Is, Args>>...};
}
template <class Args, std::size_t... Is>
constexpr std::array<bool, sizeof...(Is)> variant_flags(std::index_sequence<Is...>) {
  return {std::is_same_v<std::tuple_element_t<Is, Args>, VARIANT>...};
}

template <auto Method, VARTYPE ResultVt, std::size_t... Is>
HRESULT invoke_method(IDispatch *self, call &c, std::index_sequence<Is...> seq) {
  using traits = method_traits<decltype(Method)>;
  using args = typename traits::args;
  constexpr auto outs = out_flags<args>(seq);
  constexpr auto variants = variant_flags<args>(seq);
  constexpr std::size_t ins = [&] {
    std::size_t n = 0;
    for (bool out : outs) n += out ? 0 : 1;
    return n;
  }();
  constexpr std::size_t required = [&] {
    std::size_t n = ins;
    while (n > 0 && variants[n - 1]) --n;
    return n;
  }();
  static_assert([&] {
    for (std::size_t i = 0; i < ins; ++i)
      if (outs[i]) return false;
    return ins + 1 >= outs.size();
  }(), "one out parameter at most, after the in parameters");

  const UINT given = c.params ? c.params->cArgs : 0;
  if (given < required || given > ins) return DISP_E_BADPARAMCOUNT;
  std::tuple<holder<std::tuple_element_t<Is, args>>...> holders;
  HRESULT hr = S_OK;
  auto load = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    if constexpr (!outs[I]) {
      if (FAILED(hr)) return;
      if (I >= given) {
        VARIANT omitted{};
        V_VT(&omitted) = VT_ERROR;
        V_ERROR(&omitted) = DISP_E_PARAMNOTFOUND;
        hr = std::get<I>(holders).load(omitted);
        return;
      }
      const UINT at = given - 1 - static_cast<UINT>(I);
      if (FAILED(hr = std::get<I>(holders).load(c.params->rgvarg[at]))) {
        if (c.arg_error) *c.arg_error = at;
        hr = DISP_E_TYPEMISMATCH;
      }
    }
  };
  (load(std::integral_constant<std::size_t, Is>{}), ...);
  (void)load;
  if (FAILED(hr)) return hr;
  hr = (static_cast<typename traits::iface *>(self)->*Method)(std::get<Is>(holders).arg()...);
  if (FAILED(hr)) return operation_failed(hr, c);
  if constexpr (ins < outs.size()) std::get<ins>(holders).store(c.result, ResultVt);
  return hr;
}

template <auto Method, VARTYPE ResultVt> HRESULT call_member(IDispatch *self, const member &, call &c) {
  using args = typename method_traits<decltype(Method)>::args;
  return invoke_method<Method, ResultVt>(self, c, std::make_index_sequence<std::tuple_size_v<args>>{});
}

template <auto Get> HRESULT named_get(IDispatch *self, const member &m, call &c) {
  using I = typename method_traits<decltype(Get)>::iface;
  if (c.params && c.params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
  bstr name(m.name);
  variant value;
  const HRESULT hr = (static_cast<I *>(self)->*Get)(name.get(), value.get());
  if (FAILED(hr)) return operation_failed(hr, c);
  if (c.result) value.move_to(c.result);
  return hr;
}

template <auto Set> HRESULT named_put(IDispatch *self, const member &m, call &c) {
  using I = typename method_traits<decltype(Set)>::iface;
  if (!c.params || c.params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
  bstr name(m.name);
  VARIANT_BOOL done = VARIANT_FALSE;
  const HRESULT hr = (static_cast<I *>(self)->*Set)(name.get(), unwrap(c.params->rgvarg[0]), &done);
  return FAILED(hr) ? operation_failed(hr, c) : hr;
}

}  // namespace detail

// A method, or a read-only property (its getter); ResultVt names the
// result's type where the C++ type cannot (VT_BOOL for VARIANT_BOOL, VT_DATE).
template <auto Method, VARTYPE ResultVt = VT_EMPTY> constexpr member method(const char16_t *name, DISPID id) {
  return {name, id, &detail::call_member<Method, ResultVt>, nullptr};
}
template <auto Get, auto Put, VARTYPE ResultVt = VT_EMPTY> constexpr member property(const char16_t *name, DISPID id) {
  return {name, id, &detail::call_member<Get, ResultVt>, &detail::call_member<Put, VT_EMPTY>};
}
template <auto Put> constexpr member write_only(const char16_t *name, DISPID id) {
  return {name, id, nullptr, &detail::call_member<Put, VT_EMPTY>};
}
// A named property of the class, served by its read- and set-property
// operations under the member's own name.
template <auto Get, auto Set> constexpr member named_property(const char16_t *name, DISPID id) {
  return {name, id, &detail::named_get<Get>, &detail::named_put<Set>};
}

}  // namespace quillmere::components::dispatch
