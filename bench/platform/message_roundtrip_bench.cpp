// A posted message answered by a post back, between two threads that sleep
// in MsgWaitForMultipleObjectsEx, against the floor of the same round trip
// made with a std::condition_variable. Prints the ratio of the best
// rounds of the two.
#include <windows.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr UINT ping = WM_APP + 1;
constexpr UINT pong = WM_APP + 2;

// The best round of each: the least disturbed by the rest of the machine.
double floor_ns = 0;
double messages_ns = 0;

// Sleeps until input arrives, then takes one message.
MSG next_message() {
  MSG m;
  for (;;) {
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) return m;
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
  }
}

void record(benchmark::State &state, std::chrono::steady_clock::duration elapsed, double &out) {
  double ns = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
  if (out == 0 || ns < out) out = ns;
  state.counters["round_trip_ns"] = ns;
}

void BM_CondvarPingPong(benchmark::State &state) {
  // The efficient form: state changes under the lock, notification after it.
  std::mutex m;
  std::condition_variable to_partner, to_us;
  int turn = 0;  // 1: the partner's move, 0: ours, -1: stop
  std::thread partner([&] {
    for (;;) {
      {
        std::unique_lock lock(m);
        to_partner.wait(lock, [&] { return turn != 0; });
        if (turn < 0) return;
        turn = 0;
      }
      to_us.notify_one();
    }
  });
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    {
      std::lock_guard lock(m);
      turn = 1;
    }
    to_partner.notify_one();
    std::unique_lock lock(m);
    to_us.wait(lock, [&] { return turn == 0; });
  }
  record(state, std::chrono::steady_clock::now() - start, floor_ns);
  {
    std::lock_guard lock(m);
    turn = -1;
  }
  to_partner.notify_one();
  partner.join();
}

void BM_MessageRoundTrip(benchmark::State &state) {
  DWORD me = GetCurrentThreadId();
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD partner_id = 0;
  std::thread partner([&] {
    partner_id = GetCurrentThreadId();
    MSG own;
    PeekMessageW(&own, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(ready);
    for (;;) {
      MSG got = next_message();
      if (got.message == WM_QUIT) return;
      if (got.message == ping) PostThreadMessageW(me, pong, got.wParam, 0);
    }
  });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    PostThreadMessageW(partner_id, ping, 0, 0);
    while (next_message().message != pong) {
    }
  }
  record(state, std::chrono::steady_clock::now() - start, messages_ns);
  PostThreadMessageW(partner_id, WM_QUIT, 0, 0);
  partner.join();
}

}  // namespace

int main(int argc, char **argv) {
  // Rounds alternate the two, so that a change in the machine's load falls
  // on both alike.
  constexpr int rounds = 6;
  for (int i = 0; i < rounds; ++i) {
    benchmark::RegisterBenchmark("CondvarPingPong", BM_CondvarPingPong)->UseRealTime()->MinTime(0.3);
    benchmark::RegisterBenchmark("MessageRoundTrip", BM_MessageRoundTrip)->UseRealTime()->MinTime(0.3);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (floor_ns > 0 && messages_ns > 0)
    std::printf("message round trip / condition_variable floor: %.2f (%.0f ns / %.0f ns; goal <= 1.30)\n",
                messages_ns / floor_ns, messages_ns, floor_ns);
  return 0;
}
