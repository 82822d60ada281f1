// A scratch key of its own for each test, under HKCU\Software, deleted with
// everything below it when the test ends. Win32 API only, so that the suites
// also build as Win32 programs and run under Wine.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// True under Wine, whose registry differs from Windows' in a few places
// (each test that skips says where).
inline bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(TEXT("ntdll.dll"));
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class scoped_key {
 public:
  scoped_key() = default;
  explicit scoped_key(HKEY key) : key_(key) {}
  ~scoped_key() { reset(); }
  scoped_key(const scoped_key &) = delete;
  scoped_key &operator=(const scoped_key &) = delete;
  HKEY get() const { return key_; }
  PHKEY put() {
    reset();
    return &key_;
  }
  void reset() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

class scoped_event {
 public:
  scoped_event() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~scoped_event() { CloseHandle(event_); }
  scoped_event(const scoped_event &) = delete;
  scoped_event &operator=(const scoped_event &) = delete;
  HANDLE get() const { return event_; }
  bool signalled(DWORD wait_ms = 0) const { return WaitForSingleObject(event_, wait_ms) == WAIT_OBJECT_0; }

 private:
  HANDLE event_;
};

// Registry text on both platforms: WCHAR strings written with TEXT("...").
using wstring = std::basic_string<WCHAR>;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    WCHAR name[64];
    wsprintfW(name, TEXT("Software\\QmRegistryTest\\%u-%d"), unsigned(GetCurrentProcessId()), ++counter);
    path_ = name;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(),
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  HKEY key() const { return key_.get(); }
  const wstring &path() const { return path_; }

 private:
  wstring path_;
  scoped_key key_;
};
