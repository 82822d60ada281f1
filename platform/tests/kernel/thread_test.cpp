// Threads: creation, identity, exit codes, handle signalling, suspension.
#include <windows.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Starts short-lived threads and checks what their handles show from outside: signal state, id and
// exit code. A thread that has to be seen alive blocks on a manual-reset event until the test sets
// it. Waiting for the thread to end, by its handle or a join, comes before the test reads what the
// thread wrote. Further tests cover pseudo-handles, duplication and bad handles. unique_handle
// closes its handle at the end of the scope, skips null and cannot be copied, so that no two
// owners close the same value.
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

// Shared by the creating test and its thread, so it must outlive the thread. release is borrowed
// and not closed here. seen_id is written by the thread and read by the test only after the thread
// has ended. The test fills the fields by position, so their order matters.
struct blocked_thread {
  HANDLE release;
  DWORD seen_id = 0;
  DWORD code;
};

DWORD WINAPI wait_then_return(LPVOID p) {
  auto *t = static_cast<blocked_thread *>(p);
  t->seen_id = GetCurrentThreadId();
  WaitForSingleObject(t->release, INFINITE);
  return t->code;
}

TEST(Threads, HandleIsSignalledWithTheExitCodeWhenTheThreadEnds) {
  unique_handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  blocked_thread state{release, 0, 42};
  DWORD id = 0;
  unique_handle thread(CreateThread(nullptr, 0, wait_then_return, &state, 0, &id));
  ASSERT_TRUE(thread);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(thread), id);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // The thread cannot have ended, as release is still unset, so the call succeeds and reports
  // STILL_ACTIVE instead of an exit code.
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(release);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(state.seen_id, id);
}

DWORD WINAPI exit_early(LPVOID) {
  // ExitThread does not return, so an exit code of 1 would mean that the thread ran on past it.
  ExitThread(7);
  return 1;
}

TEST(Threads, ExitThreadSetsTheExitCode) {
  unique_handle thread(CreateThread(nullptr, 0, exit_early, nullptr, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
}

DWORD WINAPI return_zero(LPVOID p) {
  *static_cast<bool *>(p) = true;
  return 0;
}

TEST(Threads, CreateSuspendedRunsOnlyAfterResumeThread) {
  bool ran = false;
  unique_handle thread(CreateThread(nullptr, 0, return_zero, &ran, CREATE_SUSPENDED, nullptr));
  ASSERT_TRUE(thread);
  EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  // ResumeThread answers the suspend count before the call: 1 here, which drops to 0 and lets the
  // thread run.
  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  // The thread has ended but its handle is still open, so the call answers a count of 0 and not
  // the failure value.
  EXPECT_EQ(ResumeThread(thread), 0u);
}

TEST(Threads, IdsAreNonZeroStableAndUniqueAmongLiveThreads) {
  constexpr int count = 8;
  unique_handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Each thread writes only its own element and the test reads them after the joins, so no lock is
  // needed.
  std::vector<DWORD> first(count), second(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      first[i] = GetCurrentThreadId();
      WaitForSingleObject(release, INFINITE);
      second[i] = GetCurrentThreadId();
    });
  SetEvent(release);
  for (auto &t : threads) t.join();
  std::set<DWORD> distinct(first.begin(), first.end());
  // The test's own thread is live too, hence the expected size of 8 + 1 = 9.
  distinct.insert(GetCurrentThreadId());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(count + 1));
  EXPECT_EQ(distinct.count(0), 0u);
  EXPECT_EQ(first, second);
}

TEST(Threads, PseudoHandlesNameTheCallerAndNeedNoClosing) {
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)));
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
  // The caller is running while it asks, so neither its thread nor its process can be signalled.
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
  EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST(Threads, ADuplicatedPseudoHandleOutlivesItsThread) {
  HANDLE duplicate = nullptr;
  DWORD id = 0;
  std::thread([&] {
    id = GetCurrentThreadId();
    // The pseudo-handle means whichever thread uses it, so the duplicate has to be made inside the
    // thread. The result is a real handle that keeps naming this thread after it ends.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
  }).join();
  ASSERT_TRUE(duplicate);
  EXPECT_EQ(WaitForSingleObject(duplicate, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(GetThreadId(duplicate), id);
  EXPECT_TRUE(CloseHandle(duplicate));
}

TEST(Handles, DuplicateCloseSourceMovesTheHandle) {
  HANDLE original = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  if (copy != original) {  // Windows may give the copy the value it just freed
    SetLastError(0);
    EXPECT_FALSE(SetEvent(original));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // The event now belongs to copy, which is therefore the only handle closed at the end.
  EXPECT_TRUE(SetEvent(copy));
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(copy));
}

TEST(Handles, BadHandlesAreRejected) {
  // Created before the other handle is closed, so it cannot be given the freed value and make that
  // value valid again.
  unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), closed}) {
    DWORD code = 0;
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(bad, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE copy = nullptr;
    SetLastError(0);
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), bad, GetCurrentProcess(), &copy, 0, FALSE, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  DWORD code = 0;
  SetLastError(0);
  // This handle is open but of the wrong kind, and the error is the same as for a closed one.
  EXPECT_FALSE(GetExitCodeThread(event, &code)) << "an event is no thread";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Sleeping, ReturnsAfterTheTime) {
  Sleep(0);
  Sleep(1);
  // The answer 0 means that the full time passed; an alertable sleep ended by an APC would give
  // another value, and none is queued here.
  EXPECT_EQ(SleepEx(1, TRUE), 0u);
  SwitchToThread();
}

}  // namespace
