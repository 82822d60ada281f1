// Small COM objects for the suites: reference counting and QueryInterface
// over the interfaces a test object implements, and COM initialised for a
// test's thread.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <type_traits>
#include <utility>

#include "quillmere/jni/com_ptr.h"

namespace qmvk_test {

template <class I> class no_late_binding;

// The interface a base stands for: itself, or the one a partial
// implementation such as no_late_binding<I> completes.
template <class T> struct interface_of { using type = T; };
template <class I> struct interface_of<no_late_binding<I>> { using type = I; };

// IUnknown for a class deriving from `First, Rest...` (each an interface, or
// no_late_binding of one); IDispatch is answered when one of them derives
// from it. Objects start with no reference, as an object factory hands them
// over; make() gives one.
template <class First, class... Rest>
class com_object : public First, public Rest... {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<First *>(this);
    } else if (!find<First, Rest...>(iid, out) && IsEqualIID(iid, IID_IDispatch)) {
      *out = dispatch_base<First, Rest...>();
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~com_object() = default;

 private:
  template <class I, class... More> bool find(REFIID iid, void **out) {
    if (IsEqualIID(iid, __uuidof(typename interface_of<I>::type))) {
      *out = static_cast<I *>(this);
      return true;
    }
    if constexpr (sizeof...(More) > 0) return find<More...>(iid, out);
    return false;
  }
  template <class I, class... More> void *dispatch_base() {
    if constexpr (std::is_base_of_v<IDispatch, I>) return static_cast<IDispatch *>(static_cast<I *>(this));
    else if constexpr (sizeof...(More) > 0) return dispatch_base<More...>();
    else return nullptr;
  }

  std::atomic<ULONG> references_{0};
};

// A new T with one reference, held by the result.
template <class T, class... Args> quillmere::jni::com_ptr<T> make(Args &&...args) {
  return quillmere::jni::com_ptr<T>::share(new T(std::forward<Args>(args)...));
}

// The four IDispatch operations answered E_NOTIMPL, for spies that are only
// called through their own operations.
template <class I> class no_late_binding : public I {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT *count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    return E_NOTIMPL;
  }
};

// COM initialised on the calling thread for a scope.
class com_scope {
 public:
  explicit com_scope(DWORD model = COINIT_MULTITHREADED) : result_(CoInitializeEx(nullptr, model)) {}
  ~com_scope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  com_scope(const com_scope &) = delete;
  com_scope &operator=(const com_scope &) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace qmvk_test
