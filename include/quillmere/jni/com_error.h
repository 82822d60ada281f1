// A failed COM call as a native exception: the HRESULT, the failing
// object's rich error information when it supports it for the interface,
// and the system's message text for the code.
#pragma once
#include "quillmere/jni/com_ptr.h"

#include <string>

namespace quillmere::jni {

class com_error {
 public:
  explicit com_error(HRESULT hr, com_ptr<IErrorInfo> info = nullptr) noexcept : hr_(hr), info_(std::move(info)) {}

  HRESULT hresult() const noexcept { return hr_; }
  IErrorInfo *error_info() const noexcept { return info_.get(); }
  // The message text for the code, as Windows' COM support class words it:
  // the system text without its line end, or a fallback.
  std::u16string message() const;

 private:
  HRESULT hr_;
  com_ptr<IErrorInfo> info_;
};

// Raises a com_error for a failure hr of a call on `object` through the
// interface `iid`; it carries the thread's error object when `object`
// supports rich error information for that interface.
[[noreturn]] void raise_com_error(HRESULT hr, IUnknown *object, REFIID iid);
[[noreturn]] inline void raise_com_error(HRESULT hr) { throw com_error(hr); }

// Checks the result of a call through a peer_ptr or other interface.
template <class I> inline void check(HRESULT hr, I *object, REFIID iid) {
  if (FAILED(hr)) raise_com_error(hr, object, iid);
}

}  // namespace quillmere::jni
