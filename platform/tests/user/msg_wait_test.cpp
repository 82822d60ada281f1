// MsgWaitForMultipleObjects(Ex): handles and the queue, wake masks, and the
// difference MWMO_INPUTAVAILABLE makes for messages the thread has seen.
#include <windows.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>

#include "user_test_support.h"

using namespace qm_test;

namespace {

// Checks when a wait on handles plus the message queue returns, and with which index. The tests
// post to their own thread, look or do not look at the queue, then wait, mostly with a timeout of
// 0 so that the call only reports the current state. What counts is whether a message is still
// new: without MWMO_INPUTAVAILABLE, one the thread has already looked at no longer ends the wait.
// Each test drains the queue first, since a leftover message would change the answer.
const DWORD input = WAIT_OBJECT_0 + 0;  // with no handles, the queue is index 0

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// calling test.
void post_self(UINT id) { ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), id, 0, 0)); }

// As a window filter, -1 selects only messages posted to the thread itself.
const HWND thread_only = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// One look at the queue, followed by one wait with the given mask and flags, and the result that
// wait must give.
struct seen_case {
  const char *what;
  HWND peek_window;  // the look taken after the post
  UINT peek_min, peek_max, peek_flags;
  DWORD mask, flags;
  DWORD expected;
};
class SeenMessages : public ::testing::TestWithParam<seen_case> {};

TEST_P(SeenMessages, WakeOnlyWithInputAvailableOrWhenTheLookWasFiltered) {
  const seen_case &c = GetParam();
  drain_queue();
  post_self(WM_USER + 1);
  MSG m;
  PeekMessageW(&m, c.peek_window, c.peek_min, c.peek_max, c.peek_flags);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, c.mask, c.flags), c.expected);
  drain_queue();
}
// The filtered looks ask for WM_APP and so miss the queued WM_USER + 1. Even so, QS_POSTMESSAGE
// stops being new, while QS_ALLPOSTMESSAGE stays new until a look without an id range or until the
// message is taken. A window filter alone does not count as a range. In the last row the message
// is there, but the mask asks only for sent messages, so even MWMO_INPUTAVAILABLE does not help.
INSTANTIATE_TEST_SUITE_P(
    MsgWait, SeenMessages,
    ::testing::Values(
        seen_case{"all_input_seen", nullptr, 0, 0, PM_NOREMOVE, QS_ALLINPUT, 0, WAIT_TIMEOUT},
        seen_case{"all_input_seen_input_available", nullptr, 0, 0, PM_NOREMOVE, QS_ALLINPUT, MWMO_INPUTAVAILABLE,
                  input},
        seen_case{"post_seen", nullptr, 0, 0, PM_NOREMOVE, QS_POSTMESSAGE, 0, WAIT_TIMEOUT},
        seen_case{"allpost_seen", nullptr, 0, 0, PM_NOREMOVE, QS_ALLPOSTMESSAGE, 0, WAIT_TIMEOUT},
        seen_case{"post_filtered_look", nullptr, WM_APP, WM_APP, PM_NOREMOVE, QS_POSTMESSAGE, 0, WAIT_TIMEOUT},
        seen_case{"allpost_filtered_look", nullptr, WM_APP, WM_APP, PM_NOREMOVE, QS_ALLPOSTMESSAGE, 0, input},
        seen_case{"allpost_filtered_look_input_available", nullptr, WM_APP, WM_APP, PM_NOREMOVE, QS_ALLPOSTMESSAGE,
                  MWMO_INPUTAVAILABLE, input},
        seen_case{"allpost_thread_only_look_takes_every_id", thread_only, 0, 0, PM_NOREMOVE, QS_ALLPOSTMESSAGE, 0,
                  WAIT_TIMEOUT},
        seen_case{"allpost_taken_by_filtered_look", nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE, QS_ALLPOSTMESSAGE,
                  0, WAIT_TIMEOUT},
        seen_case{"send_only_mask", nullptr, 0, 0, PM_NOREMOVE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE,
                  WAIT_TIMEOUT}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(MsgWait, AMessageNewSinceTheLastLookWakesWithEitherFlag) {
  for (DWORD flags : std::initializer_list<DWORD>{0u, static_cast<DWORD>(MWMO_INPUTAVAILABLE)}) {
    drain_queue();
    post_self(WM_USER + 2);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, flags), input);
    // With flags 0 this second wait would time out if the first one had marked the message as
    // seen.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT | QS_ALLPOSTMESSAGE, flags), input)
        << "waiting is not looking";
  }
  drain_queue();
}

TEST(MsgWait, GetQueueStatusReportsWhatIsQueuedAndWhatIsNew) {
  drain_queue();
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), 0u);
  post_self(WM_USER + 3);
  // The high word holds the kinds now queued, the low word those new since the last check. Asking
  // also clears the new part, so the same call on the next line finds a low word of 0.
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), static_cast<DWORD>(MAKELONG(QS_POSTMESSAGE, QS_POSTMESSAGE)));
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), static_cast<DWORD>(MAKELONG(0, QS_POSTMESSAGE))) << "no longer new";
  drain_queue();
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), 0u);
  post_self(WM_USER + 3);
  MSG m;
  // Removing the message has to clear both words, although no status call came between the post
  // and the removal.
  PeekMessageW(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE);
  EXPECT_EQ(GetQueueStatus(QS_ALLPOSTMESSAGE), 0u) << "what is no longer queued is not new";
}

TEST(MsgWait, HandlesComeBeforeTheQueue) {
  // Manual-reset and already set: the first wait leaves it set, so ResetEvent is needed before the
  // queue can be the reason for waking.
  unique_handle e(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  HANDLE hs[] = {e};
  drain_queue();
  post_self(WM_USER + 4);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, hs, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
  ResetEvent(e);
  // The queue's index follows the handles, so with one handle it is 1.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, hs, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
  // This form has no flags and so reports only new input; it succeeds because nothing has looked
  // at the message since the post.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, hs, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  drain_queue();
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, hs, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(MsgWait, WaitAllNeedsTheHandlesAndInput) {
  // The three waits cover message only, both, and event only. Being manual-reset, the event stays
  // set after the second wait, so the third can time out only for lack of input.
  unique_handle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE hs[] = {e};
  drain_queue();
  post_self(WM_USER + 5);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, hs, 0, QS_ALLINPUT, MWMO_WAITALL | MWMO_INPUTAVAILABLE),
            static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(e);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, hs, 0, QS_ALLINPUT, MWMO_WAITALL | MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
  drain_queue();
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, hs, 0, QS_ALLINPUT, MWMO_WAITALL | MWMO_INPUTAVAILABLE),
            static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(MsgWait, APostFromAnotherThreadWakesABlockedWaiter) {
  drain_queue();
  unique_handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  DWORD me = GetCurrentThreadId();
  std::thread poster([&] {
    WaitForSingleObject(ready, INFINITE);
    PostThreadMessageW(me, WM_USER + 6, 0, 0);
  });
  MSG m;
  // This look comes before the signal so that the thread surely has a queue when the poster posts,
  // and so that it cannot mark the new message as seen.
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  SetEvent(ready);
  // An alertable wait could also be ended by a queued APC; this test queues none, so the post is
  // the expected cause.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLPOSTMESSAGE, MWMO_ALERTABLE), input);
  poster.join();
  EXPECT_EQ(take_all_ids(), (std::vector<UINT>{WM_USER + 6}));
}

TEST(MsgWait, AnEventSetFromAnotherThreadWakesABlockedWaiter) {
  drain_queue();
  // Auto-reset, but a set event stays set until a wait takes it, so it does not matter whether the
  // setter runs before the wait begins.
  unique_handle e(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE hs[] = {e};
  std::thread setter([&] { SetEvent(e); });
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, hs, INFINITE, QS_ALLINPUT, 0), WAIT_OBJECT_0);
  setter.join();
}

TEST(MsgWait, BadArgumentsFail) {
  // Wine checks only the handles; Windows also refuses a 64th handle (the
  // queue takes the last place), unknown flags and unknown wake bits.
  const bool checks_all = !is_wine();
  unique_handle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Gives a value that was a real handle; the test creates no other handle between closing it and
  // waiting on it.
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  HANDLE many[MAXIMUM_WAIT_OBJECTS];
  for (HANDLE &h : many) h = e;
  // Each row has a single bad argument and is otherwise valid, so the error code can be traced to
  // that argument.
  struct bad_case {
    DWORD count;
    const HANDLE *handles;
    DWORD mask, flags, error;
  } cases[] = {
      {MAXIMUM_WAIT_OBJECTS, many, QS_ALLINPUT, 0, ERROR_INVALID_PARAMETER},
      {0, nullptr, QS_ALLINPUT, 0x8, ERROR_INVALID_PARAMETER},
      {0, nullptr, 0x10000000, 0, ERROR_INVALID_FLAGS},
      {1, &closed, QS_ALLINPUT, 0, ERROR_INVALID_HANDLE},
  };
  for (const bad_case &c : cases) {
    // Under Wine this leaves just the row with the closed handle.
    if (!checks_all && c.error != ERROR_INVALID_HANDLE) continue;
    SetLastError(0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(c.count, c.handles, 0, c.mask, c.flags), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
