// Owning interface pointer: one reference, released when the holder goes.
#pragma once
#include <windows.h>

#include <utility>

namespace qm::com {

template <class T> class ref {
 public:
  ref() = default;
  ref(std::nullptr_t) {}
  // Adopts a reference the caller already owns.
  static ref adopt(T *p) {
    ref r;
    r.p_ = p;
    return r;
  }
  // Takes a new reference.
  static ref share(T *p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  ref(const ref &o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ref(ref &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ref &operator=(ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ref() { reset(); }

  void reset() {
    if (T *p = std::exchange(p_, nullptr)) p->Release();
  }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T *detach() { return std::exchange(p_, nullptr); }
  T **put() {
    reset();
    return &p_;
  }
  void **put_void() { return reinterpret_cast<void **>(put()); }

 private:
  T *p_ = nullptr;
};

}  // namespace qm::com
