// SetTimer and KillTimer: WM_TIMER synthesised for a due timer, once however
// long it waited and only when nothing posted waits; setting again, killing,
// a timer procedure run by DispatchMessage, thread timers, and the waits
// that wake for QS_TIMER.
#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "user_test_support.h"

using namespace qm_test;

namespace {

LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// A message-only window of this thread, its queue emptied.
struct timer_window {
  // Declared before window so that it goes after it: members are destroyed in reverse order, and a
  // class that still has a window can't be unregistered.
  window_class cls{plain_proc};
  unique_window window{cls.create()};
  // Runs once both members exist, so whatever their creation left in the queue is gone before a
  // test sets its first timer.
  timer_window() { drain_queue(); }
  ~timer_window() { drain_queue(); }
};

// The timer messages the queue gives now.
std::vector<MSG> take_timers(HWND filter = nullptr) {
  // The loop ends because removing a WM_TIMER starts that timer's next interval, so the following
  // peek finds nothing due. A null filter takes the timers of every window of this thread and its
  // thread timers too.
  std::vector<MSG> taken;
  MSG m;
  while (PeekMessageW(&m, filter, WM_TIMER, WM_TIMER, PM_REMOVE)) taken.push_back(m);
  return taken;
}

TEST(Timers, ADueTimerGivesOneTimerMessageHoweverLongItWaited) {
  timer_window t;
  ASSERT_NE(SetTimer(t.window, 7, USER_TIMER_MINIMUM, nullptr), 0u);
  EXPECT_TRUE(take_timers().empty()) << "not due yet";
  // USER_TIMER_MINIMUM is 10 ms, so several intervals pass in these 60 ms, yet a single message
  // may come of them.
  Sleep(60);
  const auto taken = take_timers();
  ASSERT_EQ(taken.size(), 1u) << "never queued twice";
  EXPECT_EQ(taken[0].hwnd, t.window.h);
  EXPECT_EQ(taken[0].wParam, 7u);
  EXPECT_EQ(taken[0].lParam, 0);
  EXPECT_TRUE(take_timers().empty()) << "removing it starts the next interval";
  Sleep(30);
  EXPECT_EQ(take_timers().size(), 1u) << "the timer goes on";
  EXPECT_TRUE(KillTimer(t.window, 7));
}

TEST(Timers, PostedMessagesComeBeforeTheTimer) {
  timer_window t;
  ASSERT_NE(SetTimer(t.window, 1, USER_TIMER_MINIMUM, nullptr), 0u);
  Sleep(30);
  // Posted after the sleep, when the timer is already due: WM_USER + 5 coming out first then shows
  // priority, not order of arrival.
  ASSERT_TRUE(PostMessageW(t.window, WM_USER + 5, 0, 0));
  EXPECT_EQ(take_all_ids(), (std::vector<UINT>{WM_USER + 5, WM_TIMER}));
  EXPECT_TRUE(KillTimer(t.window, 1));
}

TEST(Timers, AWindowFilterAndAnIdRangeSelectTheTimer) {
  timer_window t;
  ASSERT_NE(SetTimer(t.window, 2, USER_TIMER_MINIMUM, nullptr), 0u);
  Sleep(30);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "outside the range";
  // A filter of -1 selects only messages whose hwnd is null, and this timer belongs to a window.
  EXPECT_FALSE(PeekMessageW(&m, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0, PM_REMOVE))
      << "not a thread message";
  // A PM_QS_ flag narrows the peek to that kind of input, here sent messages, so even the due
  // timer is passed over.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE)) << "not asked for";
  EXPECT_TRUE(PeekMessageW(&m, t.window, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(take_timers(t.window).size(), 1u) << "a look without removing leaves it";
  EXPECT_TRUE(KillTimer(t.window, 2));
}

TEST(Timers, SettingAgainReplacesAndKillingRemovesTheDueMessage) {
  timer_window t;
  ASSERT_NE(SetTimer(t.window, 3, USER_TIMER_MINIMUM, nullptr), 0u);
  // The same window and id name the same timer. Had the first 10 ms interval survived, the 40 ms
  // sleep would bring a message; the new one of 10 s can't be due.
  ASSERT_NE(SetTimer(t.window, 3, 10000, nullptr), 0u);
  Sleep(40);
  EXPECT_TRUE(take_timers().empty()) << "the new interval counts";

  ASSERT_NE(SetTimer(t.window, 4, USER_TIMER_MINIMUM, nullptr), 0u);
  Sleep(30);
  // Killed while due but not yet taken. Timer 3 still runs, but its 10 s interval keeps it out of
  // the unfiltered look that follows.
  EXPECT_TRUE(KillTimer(t.window, 4));
  EXPECT_TRUE(take_timers().empty()) << "a killed timer's message is gone";
  EXPECT_FALSE(KillTimer(t.window, 4)) << "no such timer any more";
  EXPECT_TRUE(KillTimer(t.window, 3));
}

// Global because a timer procedure gets no context pointer. Tests that count the calls clear it
// first, since it outlives each of them.
std::vector<MSG> procedure_calls;
VOID CALLBACK record_timer(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = id;
  procedure_calls.push_back(m);
}

TEST(Timers, DispatchMessageRunsTheTimersProcedure) {
  timer_window t;
  procedure_calls.clear();
  ASSERT_NE(SetTimer(t.window, 9, USER_TIMER_MINIMUM, record_timer), 0u);
  Sleep(30);
  const auto taken = take_timers();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_NE(taken[0].lParam, 0) << "the message names the procedure";
  // With a procedure in lParam, DispatchMessageW calls that procedure instead of the window's own.
  DispatchMessageW(&taken[0]);
  ASSERT_EQ(procedure_calls.size(), 1u);
  EXPECT_EQ(procedure_calls[0].hwnd, t.window.h);
  EXPECT_EQ(procedure_calls[0].message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(procedure_calls[0].wParam, 9u);
  EXPECT_TRUE(KillTimer(t.window, 9));
}

TEST(Timers, AThreadTimerGetsAnIdOfItsOwn) {
  drain_queue();
  procedure_calls.clear();
  // Without a window the requested id is not used for a new timer: the system picks one, and the
  // returned value is the only way to set it again or kill it.
  const UINT_PTR id = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, record_timer);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(SetTimer(nullptr, id, USER_TIMER_MINIMUM, record_timer), id) << "set again: the same timer";
  Sleep(30);
  MSG m{};
  const bool taken = PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE);
  if (taken) DispatchMessageW(&m);
  EXPECT_TRUE(KillTimer(nullptr, id));  // before any assertion: a live thread timer would disturb later cases
  ASSERT_TRUE(taken);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, id);
  ASSERT_EQ(procedure_calls.size(), 1u);
  EXPECT_EQ(procedure_calls[0].wParam, id);
  drain_queue();
}

TEST(Timers, NoWindowNoTimer) {
  const HWND bogus = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7654321));
  // Wine answers ERROR_INVALID_HANDLE here.
  const DWORD expected = is_wine() ? ERROR_INVALID_HANDLE : ERROR_INVALID_WINDOW_HANDLE;
  // Cleared before each call so that an error left by an earlier one can't satisfy the check.
  SetLastError(0);
  EXPECT_EQ(SetTimer(bogus, 1, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), expected);
  SetLastError(0);
  EXPECT_FALSE(KillTimer(bogus, 1));
  EXPECT_EQ(GetLastError(), expected);
}

TEST(Timers, ADestroyedWindowTakesItsTimersAlong) {
  window_class cls{plain_proc};
  drain_queue();
  // A bare handle, since the test destroys the window itself with the timer still set.
  HWND w = cls.create();
  ASSERT_NE(SetTimer(w, 5, USER_TIMER_MINIMUM, nullptr), 0u);
  ASSERT_TRUE(DestroyWindow(w));
  Sleep(30);
  EXPECT_TRUE(take_timers().empty());
}

struct wait_case {
  const char *what;
  DWORD mask;
  DWORD expected;
};
class TimerWaits : public ::testing::TestWithParam<wait_case> {};

TEST_P(TimerWaits, MsgWaitWakesForADueTimerWhenAskedForQsTimer) {
  const wait_case &c = GetParam();
  timer_window t;
  ASSERT_NE(SetTimer(t.window, 6, 20, nullptr), 0u);
  const DWORD start = GetTickCount();
  // The timer is due after 20 ms, far inside the 300 ms limit. A mask without QS_TIMER leaves the
  // wait to run out, although the timer is due by then.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 300, c.mask, 0), c.expected);
  if (c.expected == WAIT_OBJECT_0) {
    // The bound lies below the 300 ms limit, so a wait that merely ran its full length would fail
    // here.
    EXPECT_LT(GetTickCount() - start, 250u) << "woken by the timer";
  }
  EXPECT_TRUE(KillTimer(t.window, 6));
}
INSTANTIATE_TEST_SUITE_P(
    Timers, TimerWaits,
    ::testing::Values(wait_case{"timer", QS_TIMER, WAIT_OBJECT_0}, wait_case{"all_input", QS_ALLINPUT, WAIT_OBJECT_0},
                      wait_case{"posted_only", QS_POSTMESSAGE, static_cast<DWORD>(WAIT_TIMEOUT)}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(Timers, GetMessageWaitsForTheTimer) {
  timer_window t;
  ASSERT_NE(SetTimer(t.window, 8, 20, nullptr), 0u);
  MSG m;
  // Nothing is posted, so this call has to block until the 20 ms have passed and then make the
  // message itself.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 8u);
  EXPECT_TRUE(KillTimer(t.window, 8));
}

}  // namespace
