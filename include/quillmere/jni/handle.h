// Owners of kernel handles and registry keys: each closes what it holds
// exactly once, on every path.
#pragma once
#include <windows.h>

#include <utility>

namespace quillmere::jni {

// A kernel handle (event, thread, file). Null and INVALID_HANDLE_VALUE both
// mean "none".
class win_handle {
 public:
  win_handle() noexcept = default;
  explicit win_handle(HANDLE h) noexcept : h_(h) {}
  win_handle(const win_handle &) = delete;
  win_handle &operator=(const win_handle &) = delete;
  win_handle(win_handle &&o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  win_handle &operator=(win_handle &&o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  ~win_handle() { reset(); }

  void reset(HANDLE h = nullptr) noexcept {
    HANDLE old = std::exchange(h_, h);
    if (old && old != INVALID_HANDLE_VALUE) CloseHandle(old);
  }
  HANDLE get() const noexcept { return h_; }
  // The address of the handle, for waits on it.
  const HANDLE *address() const noexcept { return &h_; }
  explicit operator bool() const noexcept { return h_ && h_ != INVALID_HANDLE_VALUE; }
  // Gives the handle up without closing it.
  HANDLE release() noexcept { return std::exchange(h_, nullptr); }

 private:
  HANDLE h_ = nullptr;
};

// An open registry key.
class reg_key {
 public:
  reg_key() noexcept = default;
  reg_key(const reg_key &) = delete;
  reg_key &operator=(const reg_key &) = delete;
  ~reg_key() { reset(); }

  void reset() noexcept {
    if (HKEY k = std::exchange(key_, nullptr)) RegCloseKey(k);
  }
  HKEY get() const noexcept { return key_; }
  HKEY *put() noexcept { reset(); return &key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace quillmere::jni
