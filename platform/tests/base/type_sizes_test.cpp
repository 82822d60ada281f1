// Windows' type sizes hold on this LP64 machine.
#include <windows.h>
#include <gtest/gtest.h>
#include <thread>

// Pins the widths of the Win32 types at compile time, then checks at run time that the last error
// is kept per thread and that Win32 codes map to HRESULTs.
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4);
static_assert(sizeof(WCHAR) == 2 && sizeof(OLECHAR) == 2 && sizeof(TEXT("a")[0]) == 2 && sizeof(OLESTR("a")[0]) == 2);
static_assert(sizeof(HANDLE) == sizeof(void *) && sizeof(HWND) == sizeof(void *) && sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8);
static_assert(sizeof(VARIANT) == 24 && sizeof(GUID) == 16 && sizeof(SAFEARRAY) == 32 && sizeof(DECIMAL) == 16);
static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16 && sizeof(CY) == 8);

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Starts at 1, so the 0 expected below can only come from the new thread's own read.
  DWORD seen_by_new_thread = 1;
  std::thread([&] {
    seen_by_new_thread = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_EQ(seen_by_new_thread, static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(ErrorCodes, HresultFromWin32) {
  // Code 2 gains the failure bit and facility 7, giving 0x80070002; 0 stays S_OK.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(FAILED(E_INVALIDARG));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}
