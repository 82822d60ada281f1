// Behaviour of this layer's handle table that Windows does not promise:
// closed handle values are not soon reused, and null out-pointers fail
// cleanly instead of faulting.
#include <windows.h>
#include <gtest/gtest.h>

#include <set>

namespace {

TEST(HandleTable, AStaleHandleNeverReachesANewerObject) {
  std::set<HANDLE> closed;
  for (int i = 0; i < 2000; ++i) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(closed.count(h), 0u) << "value reused after " << i << " closes";
    EXPECT_NE(h, reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(h) % 4, 0u);
    EXPECT_LE(reinterpret_cast<UINT_PTR>(h), 0xFFFFFFFFu);
    CloseHandle(h);
    closed.insert(h);
  }
  for (HANDLE h : closed) {
    SetLastError(0);
    EXPECT_FALSE(SetEvent(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST(HandleTable, NullOutPointersFailWithNoAccess) {
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeThread(GetCurrentThread(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, nullptr, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
}

TEST(Threads, ANullStartRoutineIsRefused) {
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
