// Owner of one JNI local reference: deleted when the owner goes, unless it
// is released to be returned to Java.
#pragma once
#include <jni.h>

#include <utility>

namespace quillmere::jni {

template <class T = jobject> class local_ref {
 public:
  local_ref() noexcept = default;
  local_ref(JNIEnv *env, T ref) noexcept : env_(env), ref_(ref) {}
  local_ref(const local_ref &) = delete;
  local_ref &operator=(const local_ref &) = delete;
  local_ref(local_ref &&o) noexcept : env_(o.env_), ref_(std::exchange(o.ref_, nullptr)) {}
  local_ref &operator=(local_ref &&o) noexcept {
    if (this != &o) { reset(); env_ = o.env_; ref_ = std::exchange(o.ref_, nullptr); }
    return *this;
  }
  ~local_ref() { reset(); }

  void reset() noexcept {
    if (T r = std::exchange(ref_, nullptr)) env_->DeleteLocalRef(r);
  }
  T get() const noexcept { return ref_; }
  explicit operator bool() const noexcept { return ref_ != nullptr; }
  // Hands the reference over (for a native's return value).
  T release() noexcept { return std::exchange(ref_, nullptr); }

 private:
  JNIEnv *env_ = nullptr;
  T ref_ = nullptr;
};

}  // namespace quillmere::jni
