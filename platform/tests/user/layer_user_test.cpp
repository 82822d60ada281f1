// Behaviour of this layer's queues and windows beyond what Windows promises
// or Wine shares: window handles are not soon reused, null out-pointers fail
// cleanly, and a queue holds at most 10,000 posted messages.
#include <windows.h>
#include <gtest/gtest.h>

#include <set>

#include "user_test_support.h"

using namespace qm_test;

namespace {

// Drives the window and queue calls to their edges in independent tests. The first keeps each
// destroyed handle in a set, compares every new handle with it, and finally checks that none still
// passes for a window. The others set the last error to 0 before a call whose error they read, so
// a stale code cannot pass for the expected one.
TEST(WindowTable, AStaleWindowHandleNeverReachesANewerWindow) {
  window_class cls(DefWindowProcW);
  std::set<HWND> destroyed;
  for (int i = 0; i < 500; ++i) {
    HWND w = cls.create();
    ASSERT_TRUE(w);
    EXPECT_EQ(destroyed.count(w), 0u) << "value reused after " << i << " windows";
    EXPECT_NE(w, HWND_BROADCAST);
    DestroyWindow(w);
    destroyed.insert(w);
  }
  for (HWND w : destroyed) EXPECT_FALSE(IsWindow(w));
}

TEST(Queue, NullMessagePointersFailWithNoAccess) {
  SetLastError(0);
  EXPECT_FALSE(PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  SetLastError(0);
  // The failure value is -1, not the 0 that stands for WM_QUIT, so a loop that only tests for
  // nonzero would keep running.
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  SetLastError(0);
  EXPECT_EQ(DispatchMessageW(nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  EXPECT_FALSE(TranslateMessage(nullptr));
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
}

TEST(Queue, HoldsAtMostTenThousandPostedMessages) {
  // Messages left by an earlier test would count towards the limit and make the loop fail early.
  drain_queue();
  DWORD me = GetCurrentThreadId();
  // The index travels in wParam, so the 0 read back below proves that the oldest message came out
  // and the refused post displaced nothing.
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostThreadMessageW(me, WM_USER, i, 0)) << i;
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(me, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 0u);
  EXPECT_TRUE(PostThreadMessageW(me, WM_USER, 0, 0)) << "room again";
  drain_queue();
}

}  // namespace
