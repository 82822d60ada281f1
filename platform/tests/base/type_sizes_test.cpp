// Windows' type sizes hold on this LP64 machine.
#include <windows.h>
#include <gtest/gtest.h>
#include <thread>

static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4);
static_assert(sizeof(WCHAR) == 2 && sizeof(OLECHAR) == 2 && sizeof(TEXT("a")[0]) == 2 && sizeof(OLESTR("a")[0]) == 2);
static_assert(sizeof(HANDLE) == sizeof(void *) && sizeof(HWND) == sizeof(void *) && sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8);
static_assert(sizeof(VARIANT) == 24 && sizeof(GUID) == 16 && sizeof(SAFEARRAY) == 32 && sizeof(DECIMAL) == 16);
static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16 && sizeof(CY) == 8);

TEST(LastError, IsPerThreadAndStartsAtSuccess) {
  SetLastError(ERROR_INVALID_HANDLE);
  DWORD seen_elsewhere = 1;
  std::thread([&] { seen_elsewhere = GetLastError(); }).join();
  EXPECT_EQ(seen_elsewhere, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(ErrorCodes, HresultFromWin32) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(FAILED(E_INVALIDARG));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}
