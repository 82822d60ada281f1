// Small owners and helpers shared by the message and window suites.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace qm_test {

struct unique_handle {
  HANDLE h = nullptr;
  explicit unique_handle(HANDLE handle = nullptr) : h(handle) {}
  unique_handle(const unique_handle &) = delete;
  unique_handle &operator=(const unique_handle &) = delete;
  ~unique_handle() {
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

// A registered window class, unregistered when it goes.
class window_class {
 public:
  explicit window_class(WNDPROC proc, int window_extra = 0) {
    static int serial = 0;
    std::string n = "qm-test-class-" + std::to_string(++serial);
    name_.assign(n.begin(), n.end());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = window_extra;
    wc.lpszClassName = name_.c_str();
    atom_ = RegisterClassExW(&wc);
  }
  window_class(const window_class &) = delete;
  window_class &operator=(const window_class &) = delete;
  ~window_class() {
    if (atom_) UnregisterClassW(name_.c_str(), nullptr);
  }
  ATOM atom() const { return atom_; }
  LPCWSTR name() const { return name_.c_str(); }
  HWND create(LPVOID param = nullptr) const {
    return CreateWindowExW(0, name_.c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, param);
  }

 private:
  std::basic_string<WCHAR> name_;
  ATOM atom_ = 0;
};

// A window destroyed when it goes (by its own thread).
struct unique_window {
  HWND h = nullptr;
  explicit unique_window(HWND hwnd = nullptr) : h(hwnd) {}
  unique_window(const unique_window &) = delete;
  unique_window &operator=(const unique_window &) = delete;
  ~unique_window() {
    if (h && IsWindow(h)) DestroyWindow(h);
  }
  operator HWND() const { return h; }
};

// Empties the calling thread's queue (and creates it).
inline void drain_queue() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

inline std::vector<UINT> take_all_ids(HWND filter = nullptr, UINT min = 0, UINT max = 0) {
  std::vector<UINT> ids;
  MSG m;
  while (PeekMessageW(&m, filter, min, max, PM_REMOVE)) ids.push_back(m.message);
  return ids;
}

// Wine answers some bad input differently from Windows; those checks say so.
inline bool is_wine() {
  HMODULE ntdll = GetModuleHandleW(TEXT("ntdll.dll"));
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace qm_test
