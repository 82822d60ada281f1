// Calls an object's operation by its vtable slot, as a compiled client of
// the interface does, with the parameter types of the named declaration:
// zero, null or VT_EMPTY for every in-parameter, and a zeroed slot, freed
// afterwards, for every out-parameter.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace quillmere::components::testing {

template <class A> struct slot_arg {
  A value{};
  A arg() { return value; }
};
template <class T> struct slot_out {
  T value{};
  T *arg() { return &value; }
  ~slot_out() {
    if constexpr (std::is_same_v<T, BSTR>) SysFreeString(value);
    else if constexpr (std::is_same_v<T, VARIANT>) VariantClear(&value);
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>) {
      if (value) value->Release();
    }
  }
};
template <class T> struct slot_arg<T *> {
  std::conditional_t<std::is_same_v<T *, BSTR> || std::is_base_of_v<IUnknown, T>, slot_arg<int>, slot_out<T>> out;
  T *arg() {
    if constexpr (std::is_same_v<T *, BSTR> || std::is_base_of_v<IUnknown, T>) return nullptr;
    else return out.arg();
  }
};

template <class M> struct slot_signature;
template <class I, class... A> struct slot_signature<HRESULT (I::*)(A...)> {
  template <class... Given> static HRESULT call(void *object, std::size_t slot, Given... given) {
    using function = HRESULT (*)(void *, A...);
    auto *fn = reinterpret_cast<function>((*static_cast<void ***>(object))[slot]);
    if constexpr (sizeof...(Given) > 0) {
      return fn(object, given...);
    } else {
      std::tuple<slot_arg<A>...> args;
      return std::apply([&](auto &...a) { return fn(object, a.arg()...); }, args);
    }
  }
};

// Slot of the operation at position (counted from 1) of an interface whose
// own operations follow `before` operations after IDispatch's seven.
constexpr std::size_t slot_of(std::size_t before, std::size_t position) { return 7 + before + position - 1; }

// Calls Method's declaration through the given slot, with the arguments given
// or, with none given, with neutral ones.
template <auto Method, class... Given> HRESULT call_slot(void *object, std::size_t slot, Given... given) {
  return slot_signature<decltype(Method)>::call(object, slot, given...);
}

}  // namespace quillmere::components::testing
