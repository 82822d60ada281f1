// Module functions on the modules every process has: the program and the
// system's kernel32.dll (this layer, here).
#include <windows.h>

#include <gtest/gtest.h>

#include "process_test_support.h"

namespace {

using process_test::wstring;

TEST(GetModuleHandle, NullIsTheProgramAndKernel32IsLoaded) {
  HMODULE program = GetModuleHandleW(nullptr);
  EXPECT_NE(program, nullptr);
  // GetModuleHandleW adds no reference, so none of these handles is passed to FreeLibrary.
  HMODULE kernel = GetModuleHandleW(TEXT("kernel32.dll"));
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(GetModuleHandleW(TEXT("KERNEL32")), kernel) << "case and the .dll extension do not matter";
  EXPECT_NE(kernel, program);
}

TEST(GetModuleHandle, UnknownModuleIsNotFound) {
  SetLastError(0xdead);
  EXPECT_EQ(GetModuleHandleW(TEXT("qm_no_such_module.dll")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(GetProcAddress, FindsExportsByName) {
  HMODULE kernel = GetModuleHandleW(TEXT("kernel32.dll"));
  FARPROC tick = GetProcAddress(kernel, "GetTickCount64");
  ASSERT_NE(tick, nullptr);
  // FARPROC has a generic signature, so the pointer must be cast back to the export's real type
  // and calling convention before the call. The step through void * avoids compiler warnings about
  // casting between unlike function types.
  auto fn = reinterpret_cast<ULONGLONG(WINAPI *)(void)>(reinterpret_cast<void *>(tick));
  EXPECT_GT(fn(), 0u);
}

struct proc_failure {
  const char *what;
  // The table is built before the tests run, so null stands in for the handle and the test looks
  // kernel32 up itself.
  HMODULE module;  // null: kernel32
  const char *name;
  DWORD last_error;
};

class GetProcAddressFailure : public testing::TestWithParam<proc_failure> {};

TEST_P(GetProcAddressFailure, AnswersNullAndTheError) {
  const proc_failure &c = GetParam();
  HMODULE module = c.module ? c.module : GetModuleHandleW(TEXT("kernel32.dll"));
  SetLastError(0xdead);
  EXPECT_EQ(GetProcAddress(module, c.name), nullptr) << c.what;
  EXPECT_EQ(GetLastError(), c.last_error) << c.what;
}

// The first row has a valid module and a missing name, the second an address where no module is
// expected; the errors tell which of the two was wrong.
INSTANTIATE_TEST_SUITE_P(
    Table, GetProcAddressFailure,
    testing::Values(proc_failure{"unknown export", nullptr, "QmNoSuchFunction", ERROR_PROC_NOT_FOUND},
                    proc_failure{"not a module", reinterpret_cast<HMODULE>(0x12340000), "GetTickCount",
                                 ERROR_MOD_NOT_FOUND}));

TEST(GetModuleFileName, TruncatesAndTerminatesInASmallBuffer) {
  WCHAR full[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, full, MAX_PATH);
  // The path must be longer than 8 characters, or the small buffer below would not force a
  // truncation.
  ASSERT_GT(length, 8u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  EXPECT_EQ(full[length], 0);

  WCHAR small[8];
  SetLastError(0xdead);
  // A truncated result returns the buffer size, 8, not the length needed. Where the text is
  // terminated, those 8 units hold 7 characters of the path and the zero.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Wine 8 fills all eight units without a terminator, as Windows XP did;
  // Windows since Vista cuts the path one unit short and terminates it.
  if (!process_test::is_wine()) {
    EXPECT_EQ(small[7], 0);
    EXPECT_EQ(wstring(small), wstring(full, 7));
  }

  SetLastError(0xdead);
  // With no room at all nothing is copied, so the count is 0 but the error is the same.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(GetModuleFileName, UnknownModuleIsNotFound) {
  WCHAR buffer[MAX_PATH];
  SetLastError(0xdead);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x12340000), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(LoadLibrary, MissingModuleAndBadArgumentsFail) {
  SetLastError(0xdead);
  EXPECT_EQ(LoadLibraryW(TEXT("qm_no_such_module.dll")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(0xdead);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdead);
  // FreeLibrary must reject a handle it does not know instead of treating it as an address to
  // read.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x12340000)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(LoadLibrary, LoadingAGivenModuleAgainAnswersItsHandle) {
  HMODULE kernel = GetModuleHandleW(TEXT("kernel32.dll"));
  HMODULE loaded = LoadLibraryW(TEXT("kernel32.dll"));
  EXPECT_EQ(loaded, kernel);
  // LoadLibraryW added a reference and this gives it back. The handle from GetModuleHandleW
  // carries none, so one call balances the count and the module stays loaded.
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_EQ(GetModuleHandleW(TEXT("kernel32.dll")), kernel) << "still loaded";
}

}  // namespace
