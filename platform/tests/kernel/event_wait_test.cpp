// Events and waits: reset modes, wait-any and wait-all, time-outs, bad input.
#include <windows.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives events through the Win32 wait calls and checks the returned code and, for failures, the
// last error. Probes mostly use a zero time-out, which leaves a manual-reset event as it was but
// consumes the signal of an auto-reset one, so the order of the probes inside a test matters. Two
// suites run from tables of cases, while the threaded tests follow progress through a second event
// or a join. is_wine looks in ntdll for an export that Wine adds, and gates the one check where
// Wine and Windows differ.
bool is_wine() {
  HMODULE ntdll = GetModuleHandleW(TEXT("ntdll.dll"));
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Owns one handle and closes it at the end of the scope, skipping null. Copying is deleted because
// two owners would close the same value twice. The implicit conversion lets it stand directly in
// API calls and HANDLE arrays, which only borrow the value.
struct unique_handle {
  HANDLE h = nullptr;
  explicit unique_handle(HANDLE handle = nullptr) : h(handle) {}
  unique_handle(const unique_handle &) = delete;
  unique_handle &operator=(const unique_handle &) = delete;
  ~unique_handle() {
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

HANDLE make_event(bool manual, bool initial) { return CreateEventW(nullptr, manual, initial, nullptr); }

// The two expected values belong to zero time-out probes made right after creation. An auto-reset
// event that starts set gives WAIT_OBJECT_0 and then WAIT_TIMEOUT, since the first probe takes the
// signal.
struct reset_case {
  bool manual, initial;
  DWORD first_wait, second_wait;
};
class ResetMode : public ::testing::TestWithParam<reset_case> {};

TEST_P(ResetMode, WaitsConsumeOnlyAutoResetEvents) {
  const reset_case c = GetParam();
  unique_handle e(make_event(c.manual, c.initial));
  ASSERT_TRUE(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), c.first_wait);
  EXPECT_EQ(WaitForSingleObject(e, 0), c.second_wait);
  // SetEvent brings all four cases to the same signalled state, so from here the results depend on
  // the reset mode alone.
  ASSERT_TRUE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  // In the auto-reset cases the probe before has already emptied the event, and ResetEvent must
  // still succeed on it.
  ASSERT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}
INSTANTIATE_TEST_SUITE_P(Events, ResetMode,
                         ::testing::Values(reset_case{false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
                                           reset_case{false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
                                           reset_case{true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
                                           reset_case{true, true, WAIT_OBJECT_0, WAIT_OBJECT_0}));

struct any_case {
  std::vector<int> signalled;  // indices of 4 auto-reset events set before the wait
  DWORD expected;
};
class WaitAny : public ::testing::TestWithParam<any_case> {};

// Position in the array decides, not the order of setting: the case {3, 1} sets event 3 first and
// still expects WAIT_OBJECT_0 + 1. With an empty list nothing is set, and the zero time-out gives
// WAIT_TIMEOUT.
TEST_P(WaitAny, AnswersTheLowestSignalledIndex) {
  std::vector<HANDLE> events;
  for (int i = 0; i < 4; ++i) events.push_back(make_event(false, false));
  for (int i : GetParam().signalled) SetEvent(events[i]);
  EXPECT_EQ(WaitForMultipleObjects(4, events.data(), FALSE, 0), GetParam().expected);
  for (HANDLE h : events) CloseHandle(h);
}
INSTANTIATE_TEST_SUITE_P(Events, WaitAny,
                         ::testing::Values(any_case{{}, WAIT_TIMEOUT}, any_case{{2}, WAIT_OBJECT_0 + 2},
                                           any_case{{3, 1}, WAIT_OBJECT_0 + 1}, any_case{{0, 3}, WAIT_OBJECT_0},
                                           any_case{{3}, WAIT_OBJECT_0 + 3}));

TEST(WaitAll, TakesNothingUntilEveryObjectIsSignalled) {
  unique_handle a(make_event(false, true)), b(make_event(false, false));
  HANDLE both[] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The same wait again with time to block, so that giving up after a real wait is covered as well
  // as a mere poll.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a failed wait-all must leave a signalled";
  // The probe above consumed a, so it has to be set again along with b before the wait-all can
  // succeed.
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // A successful wait-all takes the signal of each auto-reset event in it, so both are found
  // empty.
  EXPECT_EQ(WaitForSingleObject(a, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(b, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// The waiter needs a and b at the same moment. Here a is set and taken by this thread, then b is
// set alone, and only the second set of a completes the pair. The outcome is the same if the
// waiter reaches its wait late, because a and b are not both set before that last step.
TEST(WaitAll, ABlockedWaiterDoesNotHoldWhatIsSignalledFirst) {
  unique_handle a(make_event(false, false)), b(make_event(false, false));
  unique_handle finished(make_event(true, false));
  std::thread waiter([&] {
    HANDLE both[] = {a, b};
    if (WaitForMultipleObjects(2, both, TRUE, INFINITE) == WAIT_OBJECT_0) SetEvent(finished);
  });
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0) << "a is still free to take";
  SetEvent(b);
  // Only b is signalled now, as this thread took a, so the waiter must still be blocked after 20
  // ms.
  EXPECT_EQ(WaitForSingleObject(finished, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(finished, INFINITE), WAIT_OBJECT_0);
  waiter.join();
  EXPECT_EQ(WaitForSingleObject(a, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(b, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// Each round sets gate once, waits for one thread to report through passed, then allows 10 ms in
// which a second report would show up. A thread raises count before it sets passed, so count
// equals the round number once the report is in. The next set has to wait for that report: setting
// an auto-reset event that is still signalled adds nothing, and two sets could release just one
// thread.
TEST(AutoReset, EachSetReleasesExactlyOneWaiter) {
  constexpr int waiters = 4;
  unique_handle gate(make_event(false, false)), passed(make_event(false, false));
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < waiters; ++i)
    threads.emplace_back([&] {
      WaitForSingleObject(gate, INFINITE);
      ++count;
      SetEvent(passed);
    });
  for (int round = 1; round <= waiters; ++round) {
    SetEvent(gate);
    ASSERT_EQ(WaitForSingleObject(passed, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(passed, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(count.load(), round);
  }
  for (auto &t : threads) t.join();
}

// The gate stays signalled after the single set, so a thread that starts its wait late passes as
// well. The joins return only when all six are through.
TEST(ManualReset, OneSetReleasesEveryWaiter) {
  constexpr int waiters = 6;
  unique_handle gate(make_event(true, false));
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < waiters; ++i)
    threads.emplace_back([&] {
      if (WaitForSingleObject(gate, INFINITE) == WAIT_OBJECT_0) ++count;
    });
  SetEvent(gate);
  for (auto &t : threads) t.join();
  EXPECT_EQ(count.load(), waiters);
}

TEST(Waits, TimeOutOnAnUnsignalledEvent) {
  unique_handle e(make_event(true, false));
  HANDLE one[] = {e};
  for (DWORD ms : std::initializer_list<DWORD>{0u, 1u, 15u}) {
    EXPECT_EQ(WaitForSingleObject(e, ms), static_cast<DWORD>(WAIT_TIMEOUT));
    // An alertable wait could also end with WAIT_IO_COMPLETION, but no APC is queued here, so it
    // has to time out like the plain one.
    EXPECT_EQ(WaitForSingleObjectEx(e, ms, TRUE), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForMultipleObjectsEx(1, one, TRUE, ms, FALSE), static_cast<DWORD>(WAIT_TIMEOUT));
  }
}

// Either thread may come first: an auto-reset event keeps a set until a wait takes it, so an early
// SetEvent is not lost.
TEST(Waits, ASetFromAnotherThreadEndsAnInfiniteWait) {
  unique_handle e(make_event(false, false));
  std::thread setter([&] { SetEvent(e); });
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  setter.join();
}

TEST(Waits, SixtyFourObjects) {
  std::vector<HANDLE> events;
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) events.push_back(make_event(true, true));
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), TRUE, 0), WAIT_OBJECT_0);
  // The events are manual-reset, so the wait-all left them signalled. Clearing index 0 makes index
  // 1 the lowest signalled one.
  ResetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
  for (HANDLE h : events) CloseHandle(h);
}

TEST(Waits, BadHandlesFail) {
  unique_handle good(make_event(true, true));
  HANDLE closed = make_event(true, true);  // Windows reuses the value of a closed handle soon
  // No handle may be created between this close and the last use of the value, or it could come to
  // name a live object.
  CloseHandle(closed);
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), closed}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The good event is signalled and stands first, yet the bad handle must fail the whole call.
    HANDLE mixed[] = {good, bad};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ResetEvent(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Waits, BadCountsAndRepeatedObjectsInWaitAll) {
  unique_handle e(make_event(true, true));
  // Holds 65 copies of one signalled event. Repeats are allowed in a wait-any, as checked below,
  // so the counts 0 and 65 alone account for the failures.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, e.h);
  for (DWORD count : std::initializer_list<DWORD>{0u, static_cast<DWORD>(MAXIMUM_WAIT_OBJECTS + 1)}) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(count, many.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  HANDLE twice[] = {e, e};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0) << "wait-any allows repeats";
  // Windows refuses an object given twice to a wait-all; Wine waits on it.
  if (is_wine()) return;
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(NamedEvents, ShareOneObjectWithinTheProcess) {
  // The process id in the name keeps test processes running at the same time from sharing the
  // event.
  std::wstring name_text = L"qm-event-test-" + std::to_wstring(GetCurrentProcessId());
  // Copied unit by unit, so it also builds where WCHAR is a different type from wchar_t.
  std::basic_string<WCHAR> name(name_text.begin(), name_text.end());
  unique_handle first(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(first);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // Asks for an auto-reset, signalled event, but the name exists, so both arguments are ignored.
  // The call still succeeds, and the last error tells that the object is not new.
  unique_handle second(CreateEventW(nullptr, FALSE, TRUE, name.c_str()));
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first.h, second.h);
  EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the existing state is kept";
  SetEvent(first);
  // This wait must not consume the signal, because the probe through the opened handle below
  // relies on it.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  unique_handle opened(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()));
  ASSERT_TRUE(opened);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0) << "manual reset, as created first";
  name += TEXT("-missing");
  SetLastError(0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
