// Thread message queues: creation, ordering, filters, WM_QUIT, GetMessage.
#include <windows.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>
#include <vector>

#include "user_test_support.h"

using namespace qm_test;

namespace {

// Exercises posting, filtered retrieval, quitting and dispatch on real thread queues, partly with
// a second thread as poster or owner. Most tests drain the queue first, because tests on one
// thread share it, then post known ids and compare what comes out and what stays behind. This
// procedure answers messages from WM_USER up with wParam + 1, which lets the dispatch test tell a
// call to the window procedure from a plain 0. Where two threads take part, events or a join fix
// any order the result depends on.
LRESULT CALLBACK echo_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= WM_USER) return static_cast<LRESULT>(wp + 1);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(QueueCreation, PostingNeedsTheTargetToHaveLookedAtItsQueue) {
  // Both events are manual-reset. has_queue is used twice: first to say that id is filled in,
  // then, after a reset, that the thread has looked at its queue.
  unique_handle go_peek(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  unique_handle has_queue(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  DWORD id = 0;
  MSG got{};
  std::thread target([&] {
    id = GetCurrentThreadId();
    SetEvent(has_queue);  // id published, queue not yet made
    WaitForSingleObject(go_peek, INFINITE);
    // This look is what gives the thread a queue. PM_NOREMOVE leaves anything found for the
    // GetMessageW below.
    PeekMessageW(&got, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(has_queue);
    GetMessageW(&got, nullptr, 0, 0);
  });
  WaitForSingleObject(has_queue, INFINITE);
  // Must come before go_peek is set: the target is still blocked on that event, so the reset
  // cannot wipe out its second signal.
  ResetEvent(has_queue);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  SetEvent(go_peek);
  WaitForSingleObject(has_queue, INFINITE);
  EXPECT_TRUE(PostThreadMessageW(id, WM_USER + 5, 6, 7));
  target.join();
  // The target thread wrote these fields, so they are read only after the join. A null hwnd marks
  // a message posted to a thread and not to a window.
  EXPECT_EQ(got.message, static_cast<UINT>(WM_USER + 5));
  EXPECT_EQ(got.wParam, 6u);
  EXPECT_EQ(got.lParam, 7);
  EXPECT_EQ(got.hwnd, nullptr);
}

TEST(QueueCreation, ThreadIdsWithoutAQueueAreRefused) {
  // Wine accepts id 0 and answers ERROR_INVALID_PARAMETER for ids of no
  // thread; Windows answers ERROR_INVALID_THREAD_ID for all of these.
  if (is_wine()) GTEST_SKIP() << "Wine differs from Windows here";
  DWORD ended = 0;
  // The thread is joined at once, so it has surely ended, and its id has been stored, before the
  // loop below posts to it.
  std::thread([&] {
    ended = GetCurrentThreadId();
    drain_queue();
  }).join();
  for (DWORD id : std::initializer_list<DWORD>{0u, 0xFFFFFFF0u, ended}) {
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0)) << id;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID)) << id;
  }
}

TEST(QueueCreation, PostingToTheCallingThreadAlwaysWorks) {
  // A new thread is used because it has made no queue call yet; unlike the target in the first
  // test, it needs no look before posting to itself.
  std::thread([] {
    EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 1, 2));
    // A null window makes PostMessageW post to the calling thread, so this lands behind the first
    // message in the same queue.
    EXPECT_TRUE(PostMessageW(nullptr, WM_USER + 1, 3, 4));
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.lParam, 4);
  }).join();
}

// One filter range and the ids it should take; min and max both 0 mean no filter, and equal values
// select a single id.
struct filter_case {
  const char *what;
  UINT min, max;
  std::vector<UINT> first_pass;  // what the filtered peek takes, in order
};
class Filters : public ::testing::TestWithParam<filter_case> {};

TEST_P(Filters, TakeMatchingMessagesInOrderAndKeepTheOrderOfTheRest) {
  // The ranges are interleaved so that a change of order would show. With the filter WM_APP to
  // WM_APP + 10, the second and fourth ids are taken and WM_USER + 1, WM_USER + 2, 0xC123, WM_USER
  // + 3 must remain in that order.
  const std::vector<UINT> posted = {WM_USER + 1, WM_APP + 1, WM_USER + 2, WM_APP + 2, 0xC123, WM_USER + 3};
  drain_queue();
  for (UINT id : posted) ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), id, id, 0));
  const filter_case &c = GetParam();
  EXPECT_EQ(take_all_ids(nullptr, c.min, c.max), c.first_pass);
  std::vector<UINT> rest;
  // Works out the remainder by removing the expected ids from the posted list; this relies on the
  // posted ids being distinct.
  for (UINT id : posted) {
    bool taken = false;
    for (UINT t : c.first_pass) taken = taken || t == id;
    if (!taken) rest.push_back(id);
  }
  EXPECT_EQ(take_all_ids(), rest);
}
INSTANTIATE_TEST_SUITE_P(
    Queue, Filters,
    ::testing::Values(
        filter_case{"all", 0, 0, {WM_USER + 1, WM_APP + 1, WM_USER + 2, WM_APP + 2, 0xC123, WM_USER + 3}},
        filter_case{"app range", WM_APP, WM_APP + 10, {WM_APP + 1, WM_APP + 2}},
        filter_case{"one id", WM_USER + 2, WM_USER + 2, {WM_USER + 2}},
        filter_case{"registered range", 0xC000, 0xFFFF, {0xC123}},
        filter_case{"nothing matches", WM_USER + 50, WM_USER + 60, {}}),
    [](const auto &info) {
      // gtest allows only letters, digits and underscores in parameter names, so "app range"
      // becomes "app_range".
      std::string n = info.param.what;
      for (char &ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(Peek, NoRemoveLeavesTheMessageInPlace) {
  drain_queue();
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
  MSG m;
  // None of these flag sets contains PM_REMOVE, so every round must find the same first message.
  for (UINT flags : {PM_NOREMOVE, PM_NOREMOVE | PM_NOYIELD, PM_NOREMOVE}) {
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, flags));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  }
  EXPECT_EQ(take_all_ids(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(Peek, WindowFiltersSeparateWindowAndThreadMessages) {
  window_class cls(echo_proc);
  unique_window a(cls.create()), b(cls.create());
  ASSERT_TRUE(a && b);
  // Drained after the windows exist, so that nothing queued while they were created mixes with the
  // four posts.
  drain_queue();
  PostMessageW(a, WM_USER + 1, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
  PostMessageW(b, WM_USER + 3, 0, 0);
  PostMessageW(a, WM_USER + 4, 0, 0);
  // The window value -1 selects only messages that have no window. With those and the messages of
  // a gone, the one for b is all that is left for the unfiltered peek.
  EXPECT_EQ(take_all_ids(reinterpret_cast<HWND>(-1)), (std::vector<UINT>{WM_USER + 2}));
  EXPECT_EQ(take_all_ids(a), (std::vector<UINT>{WM_USER + 1, WM_USER + 4}));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b.h);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
}

TEST(Quit, ComesAfterThePostedMessagesAndEndsGetMessage) {
  drain_queue();
  // Posted first on purpose: the quit request is held back until no posted message is waiting, so
  // WM_USER + 1 still comes out before it.
  PostQuitMessage(7);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
  MSG m;
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "one quit per PostQuitMessage";
}

TEST(Quit, IsRetrievedWhateverTheFilterOnceNoMatchingMessageWaits) {
  drain_queue();
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0);
  PostQuitMessage(3);
  MSG m;
  // The range leaves out both WM_APP + 1 and WM_QUIT. The first peek takes the one match; after
  // that the quit comes through although WM_APP + 1 is still queued.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  // Looking without removing must not use up the quit request, so the next peek finds it again,
  // with its exit code 3.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 10, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT)) << "outside the range, yet retrieved";
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(take_all_ids(), (std::vector<UINT>{WM_APP + 1}));
}

TEST(Quit, PassesAWindowFilterToo) {
  window_class cls(echo_proc);
  unique_window w(cls.create());
  drain_queue();
  PostQuitMessage(4);
  MSG m;
  // WM_QUIT belongs to the thread and carries no window, yet a filter for w does not hold it back.
  ASSERT_TRUE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.hwnd, nullptr);
}

TEST(Peek, AWindowOfAnotherThreadFiltersOutEverything) {
  window_class cls(echo_proc);
  HWND theirs = nullptr;
  unique_handle made(CreateEventW(nullptr, TRUE, FALSE, nullptr)), done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread owner([&] {
    theirs = cls.create();
    SetEvent(made);
    // The owner has to stay alive during the peek, since a thread's windows are destroyed when it
    // ends. It also does the destroying, which only the owning thread may do.
    WaitForSingleObject(done, INFINITE);
    DestroyWindow(theirs);
  });
  WaitForSingleObject(made, INFINITE);
  drain_queue();
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, theirs, 0, 0, PM_REMOVE));
  SetEvent(done);
  owner.join();
  // The refused peek must have left the thread's own message in the queue.
  EXPECT_EQ(take_all_ids(), (std::vector<UINT>{WM_USER}));
}

TEST(GetMessage, SleepsUntilAnotherThreadPosts) {
  drain_queue();
  DWORD me = GetCurrentThreadId();
  // The post may come before or during the wait below; the result has to be the same either way.
  std::thread poster([me] {
    PostThreadMessageW(me, WM_USER + 9, 1, 0);
  });
  MSG m;
  EXPECT_EQ(GetMessageW(&m, nullptr, WM_USER + 9, WM_USER + 9), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 9));
  poster.join();
}

TEST(GetMessage, AFilteredWaitIgnoresOtherMessages) {
  drain_queue();
  DWORD me = GetCurrentThreadId();
  std::thread poster([me] {
    PostThreadMessageW(me, WM_USER + 1, 0, 0);
    PostThreadMessageW(me, WM_USER + 2, 0, 0);
  });
  MSG m;
  // WM_USER + 1 arrives first but must not end the wait; it stays queued and is collected after
  // the join.
  EXPECT_EQ(GetMessageW(&m, nullptr, WM_USER + 2, WM_USER + 2), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  poster.join();
  EXPECT_EQ(take_all_ids(), (std::vector<UINT>{WM_USER + 1}));
}

TEST(Dispatch, CallsTheWindowProcedureOnlyForWindowMessages) {
  window_class cls(echo_proc);
  unique_window w(cls.create());
  drain_queue();
  // Both messages carry 41. The one for the window comes back from echo_proc as 42; the thread
  // message has no procedure to call, so its dispatch gives 0.
  PostMessageW(w, WM_USER, 41, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 41, 0);
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.hwnd, w.h);
  // Only key messages are translated, so WM_USER gives FALSE.
  EXPECT_FALSE(TranslateMessage(&m));
  EXPECT_EQ(DispatchMessageW(&m), 42);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(DispatchMessageW(&m), 0);
}

TEST(BadInput, InvalidWindowsAreRefused) {
  window_class cls(echo_proc);
  HWND gone = cls.create();
  DestroyWindow(gone);
  MSG m{};
  // One handle was valid until its window was destroyed, the other is a made-up value.
  for (HWND bad : {gone, reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x12340))}) {
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(bad, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    // An invalid window has to fail at once; a call that went on to wait would hang the test, as
    // nothing is posted here.
    EXPECT_EQ(GetMessageW(&m, bad, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // The message is filled in by hand because the queue refuses posts to such a window;
    // DispatchMessageW takes its target from this struct.
    m.hwnd = bad;
    m.message = WM_USER;
    SetLastError(0);
    EXPECT_EQ(DispatchMessageW(&m), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
}

}  // namespace
