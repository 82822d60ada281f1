// Owning interface pointer used inside the components.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <utility>

namespace quillmere::components {

template <class I> class com_ptr {
 public:
  com_ptr() = default;
  // Takes over a reference the caller already holds.
  static com_ptr adopt(I *p) {
    // No AddRef here: the caller's reference becomes this holder's and is released by it.
    com_ptr r;
    r.p_ = p;
    return r;
  }
  com_ptr(const com_ptr &o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  com_ptr(com_ptr &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // The parameter is already a copy or a moved value, so after the swap its destructor releases
  // the old pointer, even on self-assignment.
  com_ptr &operator=(com_ptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~com_ptr() { reset(); }

  void reset() {
    // The member is null before Release runs, so code re-entered from Release finds an empty
    // holder.
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  I *get() const { return p_; }
  I *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  I **put() {
    reset();
    return &p_;
  }
  void **put_void() { return reinterpret_cast<void **>(put()); }
  I *detach() { return std::exchange(p_, nullptr); }

 private:
  I *p_ = nullptr;
};

}  // namespace quillmere::components
