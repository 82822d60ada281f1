// Owning BSTR and VARIANT holders used inside the components.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string_view>
#include <utility>

namespace quillmere::components {

class bstr {
 public:
  bstr() = default;
  // A new BSTR holding the units of text; allocation failure leaves it null.
  explicit bstr(std::u16string_view text)
      : s_(SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), static_cast<UINT>(text.size()))) {}
  bstr(const bstr &) = delete;
  bstr &operator=(const bstr &) = delete;
  bstr(bstr &&o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  ~bstr() { SysFreeString(s_); }

  BSTR get() const { return s_; }
  BSTR *put() {
    SysFreeString(std::exchange(s_, nullptr));
    return &s_;
  }
  BSTR detach() { return std::exchange(s_, nullptr); }
  std::u16string_view view() const { return {reinterpret_cast<const char16_t *>(s_), SysStringLen(s_)}; }

 private:
  BSTR s_ = nullptr;
};

class variant {
 public:
  variant() { VariantInit(&v_); }
  variant(const variant &) = delete;
  variant &operator=(const variant &) = delete;
  ~variant() { VariantClear(&v_); }

  VARIANT *get() { return &v_; }
  const VARIANT *get() const { return &v_; }
  // Hands the value to the caller's VARIANT, leaving this one empty.
  void move_to(VARIANT *out) {
    *out = v_;
    VariantInit(&v_);
  }

 private:
  VARIANT v_;
};

}  // namespace quillmere::components
