// Owning smart pointers for COM resources: interface pointers, BSTRs,
// VARIANTs. Each holds exactly one reference or allocation and releases it
// on destruction, on every path.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace quillmere::jni {

// One reference to an interface.
template <class I> class com_ptr {
 public:
  com_ptr() noexcept = default;
  com_ptr(std::nullptr_t) noexcept {}
  // Takes over a reference the caller already owns.
  static com_ptr adopt(I *p) noexcept { com_ptr r; r.p_ = p; return r; }
  // Adds a reference of its own.
  static com_ptr share(I *p) noexcept { if (p) p->AddRef(); return adopt(p); }

  com_ptr(const com_ptr &o) noexcept : p_(o.p_) { if (p_) p_->AddRef(); }
  com_ptr(com_ptr &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  com_ptr &operator=(com_ptr o) noexcept { std::swap(p_, o.p_); return *this; }
  ~com_ptr() { reset(); }

  void reset() noexcept { if (I *p = std::exchange(p_, nullptr)) p->Release(); }
  I *get() const noexcept { return p_; }
  I *operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Out-parameter slot; releases what is held first.
  I **put() noexcept { reset(); return &p_; }
  void **put_void() noexcept { return reinterpret_cast<void **>(put()); }
  // Gives the reference to the caller.
  I *detach() noexcept { return std::exchange(p_, nullptr); }

 private:
  I *p_ = nullptr;
};

// One BSTR allocation.
class bstr_ptr {
 public:
  bstr_ptr() noexcept = default;
  explicit bstr_ptr(BSTR b) noexcept : b_(b) {}
  bstr_ptr(const bstr_ptr &) = delete;
  bstr_ptr &operator=(const bstr_ptr &) = delete;
  bstr_ptr(bstr_ptr &&o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  bstr_ptr &operator=(bstr_ptr &&o) noexcept { std::swap(b_, o.b_); return *this; }
  ~bstr_ptr() { reset(); }

  void reset() noexcept { SysFreeString(std::exchange(b_, nullptr)); }
  BSTR get() const noexcept { return b_; }
  BSTR *put() noexcept { reset(); return &b_; }
  BSTR detach() noexcept { return std::exchange(b_, nullptr); }
  UINT length() const noexcept { return SysStringLen(b_); }

 private:
  BSTR b_ = nullptr;
};

// A VARIANT created empty and cleared on destruction. Clearing failures at
// destruction are ignored; callers that must see them call clear().
class variant {
 public:
  variant() noexcept { VariantInit(&v_); }
  variant(const variant &) = delete;
  variant &operator=(const variant &) = delete;
  ~variant() { VariantClear(&v_); }

  HRESULT clear() noexcept { return VariantClear(&v_); }
  VARIANT *get() noexcept { return &v_; }
  const VARIANT *get() const noexcept { return &v_; }
  VARIANT *operator->() noexcept { return &v_; }
  const VARIANT *operator->() const noexcept { return &v_; }

 private:
  VARIANT v_;
};

}  // namespace quillmere::jni
