// The environment block.
#include <windows.h>

#include <gtest/gtest.h>

#include "process_test_support.h"

namespace {

using process_test::wstring;

// Each test starts with the variable set to "hello". The environment belongs to the whole process,
// so the variable is removed again for the tests that follow.
class Environment : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), TEXT("hello"))); }
  void TearDown() override { SetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), nullptr); }
};

// "hello" has 5 units, 6 with the terminator. Size 5 is the edge case: the text fits but its
// terminator does not, so the call asks for 6. With size 6 it succeeds and returns 5.
TEST_F(Environment, SizeRulesOfTheBuffer) {
  WCHAR buffer[16];
  // Too small, even by the terminator: the size needed, terminator included.
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), buffer, 3), 6u);
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), buffer, 5), 6u);
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), nullptr, 0), 6u);
  // Large enough: the length without terminator.
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), buffer, 6), 5u);
  EXPECT_EQ(wstring(buffer), wstring(TEXT("hello")));
}

TEST_F(Environment, NamesMatchWithoutRegardToCase) {
  WCHAR buffer[16];
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("qm_Process_Test_Var"), buffer, 16), 5u);
  // Setting the name in another case must replace the existing variable, not add a second one
  // beside it.
  ASSERT_TRUE(SetEnvironmentVariableW(TEXT("qm_process_test_var"), TEXT("again")));
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), buffer, 16), 5u);
  EXPECT_EQ(wstring(buffer), wstring(TEXT("again")));
}

TEST_F(Environment, MissingAndRemovedVariablesAreNotFound) {
  WCHAR buffer[16];
  SetLastError(0xdead);
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_NEVER_SET"), buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  // A null value removes the variable, which then reads exactly like one that was never set.
  ASSERT_TRUE(SetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), nullptr));
  SetLastError(0xdead);
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST_F(Environment, NonAsciiValueRoundTrips) {
  const WCHAR value[] = {'a', 0x00FC, 0x20AC, 0xD834, 0xDD1E, 0};  // ü € and U+1D11E
  ASSERT_TRUE(SetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), value));
  WCHAR buffer[16];
  // Lengths count UTF-16 units: the last character takes two, so four characters give 5. The same
  // text is 10 bytes in UTF-8.
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QM_PROCESS_TEST_VAR"), buffer, 16), 5u);
  EXPECT_EQ(wstring(buffer), wstring(value));
}

}  // namespace
