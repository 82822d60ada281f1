// The layer's waits spin a short while after work before they sleep: what
// that must not change. Hand-overs between two threads never lose a wake-up,
// whichever wait each side uses; a waiter that was just busy and then waits
// long uses a bounded amount of processor; a time-out lasts as long as ever.
#include <windows.h>
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace {

double thread_cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// How one side of a hand-over waits for its turn: an event, or a posted
// message (with an event beside the queue that is never set).
enum class wait_kind { single, multiple_all, message_wait, message_wait_event };

struct handover_case {
  const char *name;
  wait_kind kind;
  DWORD timeout_ms;
};

class Handover : public testing::TestWithParam<handover_case> {};

// Waits once for the partner's turn; true when it came.
bool await_turn(wait_kind kind, HANDLE ready, HANDLE always_set, DWORD timeout_ms, UINT message) {
  switch (kind) {
    case wait_kind::single:
      return WaitForSingleObject(ready, timeout_ms) == WAIT_OBJECT_0;
    case wait_kind::multiple_all: {
      const HANDLE both[2] = {always_set, ready};
      return WaitForMultipleObjects(2, both, TRUE, timeout_ms) == WAIT_OBJECT_0;
    }
    case wait_kind::message_wait:
    case wait_kind::message_wait_event:
      for (;;) {
        MSG m;
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
          if (m.message == message) return true;
          continue;  // not the partner's
        }
        const DWORD n = kind == wait_kind::message_wait_event ? 1 : 0;
        const DWORD woke = MsgWaitForMultipleObjectsEx(n, &ready, timeout_ms, QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_TIMEOUT || woke == WAIT_FAILED) return false;
      }
  }
  return false;
}

TEST_P(Handover, EveryTurnArrives) {
  const handover_case &c = GetParam();
  const bool messages = c.kind == wait_kind::message_wait || c.kind == wait_kind::message_wait_event;
  constexpr int turns = 20000;
  constexpr UINT ping = WM_APP + 1, pong = WM_APP + 2;
  HANDLE to_partner = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE to_us = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE always = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  const DWORD us = GetCurrentThreadId();
  HANDLE partner_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD partner_id = 0;
  int partner_turns = 0;
  std::thread partner([&] {
    MSG own;
    PeekMessageW(&own, nullptr, 0, 0, PM_NOREMOVE);
    partner_id = GetCurrentThreadId();
    SetEvent(partner_ready);
    for (int i = 0; i < turns; ++i) {
      if (!await_turn(c.kind, to_partner, always, c.timeout_ms, ping)) return;
      ++partner_turns;
      if (messages) PostThreadMessageW(us, pong, 0, 0);
      else SetEvent(to_us);
    }
  });
  WaitForSingleObject(partner_ready, INFINITE);
  int ours = 0;
  for (int i = 0; i < turns; ++i) {
    if (messages) PostThreadMessageW(partner_id, ping, 0, 0);
    else SetEvent(to_partner);
    if (!await_turn(c.kind, to_us, always, c.timeout_ms, pong)) break;
    ++ours;
  }
  partner.join();
  EXPECT_EQ(ours, turns);
  EXPECT_EQ(partner_turns, turns);
  for (HANDLE h : {to_partner, to_us, always, partner_ready}) CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, Handover,
    testing::Values(handover_case{"WaitForSingleObject", wait_kind::single, INFINITE},
                    handover_case{"WaitForSingleObjectTimed", wait_kind::single, 10000},
                    handover_case{"WaitForMultipleObjectsAll", wait_kind::multiple_all, INFINITE},
                    handover_case{"MsgWaitOnPostedMessages", wait_kind::message_wait, INFINITE},
                    handover_case{"MsgWaitOnPostedMessagesTimed", wait_kind::message_wait, 10000},
                    handover_case{"MsgWaitWithAnEvent", wait_kind::message_wait_event, INFINITE}),
    [](const testing::TestParamInfo<handover_case> &info) { return std::string(info.param.name); });

// Makes the calling thread busy the way a server is: many waits in a row
// that each found their work at once.
void serve_back_to_back() {
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE back = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread client([&] {
    for (int i = 0; i < 2000; ++i) {
      SetEvent(go);
      WaitForSingleObject(back, INFINITE);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    WaitForSingleObject(go, INFINITE);
    SetEvent(back);
  }
  client.join();
  CloseHandle(go);
  CloseHandle(back);
}

TEST(WaitSpin, ALongWaitAfterWorkUsesLittleProcessor) {
  serve_back_to_back();
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const double before = thread_cpu_ms();
  EXPECT_EQ(WaitForSingleObject(never, 300), static_cast<DWORD>(WAIT_TIMEOUT));
  // The spin is capped at 50 µs; the rest of the wait is a sleep.
  EXPECT_LT(thread_cpu_ms() - before, 5.0);
  CloseHandle(never);
}

TEST(WaitSpin, AnIdleMessageWaitUsesNoProcessor) {
  serve_back_to_back();
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  const DWORD me = GetCurrentThreadId();
  std::thread late([me] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PostThreadMessageW(me, WM_APP, 0, 0);
  });
  const double before = thread_cpu_ms();
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLPOSTMESSAGE, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_LT(thread_cpu_ms() - before, 5.0);
  late.join();
  EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

TEST(WaitSpin, TimeOutsAfterWorkLastTheirTime) {
  serve_back_to_back();
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (DWORD ms : {1u, 2u, 5u, 20u}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(never, ms), static_cast<DWORD>(WAIT_TIMEOUT)) << ms << " ms";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
  }
  CloseHandle(never);
}

}  // namespace
