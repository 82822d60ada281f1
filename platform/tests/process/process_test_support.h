// Helpers shared by the process suites. Portable: builds against this layer
// and against MinGW-w64 (where WCHAR is wchar_t).
#pragma once
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace process_test {

using wstring = std::basic_string<WCHAR>;

inline bool is_wine() {
  HMODULE ntdll = GetModuleHandleW(TEXT("ntdll.dll"));
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Closes a file (or any kernel) handle; INVALID_HANDLE_VALUE and null are empty.
class unique_handle {
 public:
  explicit unique_handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  unique_handle(const unique_handle &) = delete;
  unique_handle &operator=(const unique_handle &) = delete;
  unique_handle(unique_handle &&other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  ~unique_handle() { reset(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// A directory of its own under the temporary path, removed with the files
// the test left in it (by name: tests say which they made).
class temp_dir {
 public:
  temp_dir() {
    WCHAR base[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, base);
    char name[64];
    snprintf(name, sizeof name, "qmwin-process-%lu-%lu", static_cast<unsigned long>(GetCurrentProcessId()),
             static_cast<unsigned long>(GetTickCount64() % 1000000));
    path_.assign(base, n);
    for (const char *p = name; *p; ++p) path_ += static_cast<WCHAR>(*p);
    CreateDirectoryW(path_.c_str(), nullptr);
    path_ += TEXT("\\");
  }
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  ~temp_dir() {
    for (const wstring &f : files_) {
      SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(f.c_str());
    }
    wstring dir = path_.substr(0, path_.size() - 1);
    RemoveDirectoryW(dir.c_str());
  }
  // The path of name in this directory, deleted at the end.
  wstring file(const wstring &name) {
    files_.push_back(path_ + name);
    return files_.back();
  }
  const wstring &path() const { return path_; }

 private:
  wstring path_;
  std::vector<wstring> files_;
};

inline wstring wide(const char *s) {
  wstring w;
  for (; *s; ++s) w += static_cast<WCHAR>(static_cast<unsigned char>(*s));
  return w;
}

}  // namespace process_test
