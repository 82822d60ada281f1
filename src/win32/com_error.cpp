/*
 * Turns a failed HRESULT into readable text and into a thrown com_error. The text comes from the
 * code alone, from the system or else from a short fallback, while raise_com_error adds the
 * thread's error info only if the object supports it for the given interface.
 */
#include "quillmere/jni/com_error.h"

#include <memory>

namespace quillmere::jni {
namespace {

// Frees a buffer that FormatMessageW allocated.
struct local_free {
  void operator()(WCHAR *p) const noexcept { LocalFree(p); }
};

}  // namespace

std::u16string com_error::message() const {
  WCHAR *raw = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(hr_), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&raw), 0,
                           nullptr);
  std::unique_ptr<WCHAR, local_free> text(raw);
  if (n != 0 && text) {
    std::u16string s(reinterpret_cast<const char16_t *>(text.get()), lstrlenW(text.get()));
    // One trailing line break is cut, with or without its carriage return.
    if (s.size() > 1 && s.back() == u'\n') {
      s.pop_back();
      if (!s.empty() && s.back() == u'\r') s.pop_back();
    }
    return s;
  }
  // No system text: the fallback is limited to 32 characters.
  WCHAR fallback[32] = {};
  const auto code = static_cast<ULONG>(hr_);
  // 0x80040201 gives "IDispatch error #1", but 0x80040200 itself gives "Unknown error 0x80040200".
  if (code >= 0x80040200UL && code <= 0x8004FFFFUL && code != 0x80040200UL)
    _snwprintf(fallback, 31, OLESTR("IDispatch error #%d"), static_cast<int>(code - 0x80040200UL));
  else
    _snwprintf(fallback, 31, OLESTR("Unknown error 0x%0lX"), code);
  return std::u16string(reinterpret_cast<const char16_t *>(fallback));
}

void raise_com_error(HRESULT hr, IUnknown *object, REFIID iid) {
  com_ptr<IErrorInfo> info;
  if (object) {
    com_ptr<ISupportErrorInfo> support;
    if (SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, support.put_void())) && support &&
        support->InterfaceSupportsErrorInfo(iid) == S_OK) {
      // GetErrorInfo answers S_FALSE, a success code, when there is none, hence the comparison
      // with S_OK.
      if (GetErrorInfo(0, info.put()) != S_OK) info.reset();
    }
  }
  throw com_error(hr, std::move(info));
}

}  // namespace quillmere::jni
