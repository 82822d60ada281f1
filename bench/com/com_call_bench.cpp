// An empty method called through a proxy from the MTA into an STA, and a
// GIT look-up + call + release, against two floors measured in the same run:
// a two-thread std::condition_variable ping-pong, and a ping-pong of two
// threads spinning on one atomic (what the hardware takes to hand over). The STA
// serves its calls from the apartment thread's own loop
// (MsgWaitForMultipleObjectsEx, PeekMessageW, DispatchMessageW). Prints
// the ratios of the best rounds.
#include <windows.h>
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "test_params.h"

namespace {

double floor_ns = 0;
double spin_ns = 0;
double proxy_ns = 0;
double git_ns = 0;

// Short calibration runs are not counted: their few iterations say little.
void record(benchmark::State &state, std::chrono::steady_clock::duration elapsed, double &best) {
  const double ns = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
  if (state.iterations() >= 1000 && (best == 0 || ns < best)) best = ns;
  state.counters["call_ns"] = ns;
}

void BM_CondvarPingPong(benchmark::State &state) {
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
  const auto start = std::chrono::steady_clock::now();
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

void BM_SpinPingPong(benchmark::State &state) {
  std::atomic<int> turn{0};  // 1: the partner's move, 0: ours, -1: stop
  std::thread partner([&] {
    for (;;) {
      int t;
      while ((t = turn.load(std::memory_order_acquire)) == 0) _mm_pause();
      if (t < 0) return;
      turn.store(0, std::memory_order_release);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    turn.store(1, std::memory_order_release);
    while (turn.load(std::memory_order_acquire) != 0) _mm_pause();
  }
  record(state, std::chrono::steady_clock::now() - start, spin_ns);
  turn.store(-1, std::memory_order_release);
  partner.join();
}

// An STA thread serving like the library's apartment thread, home of one
// test object registered in the GIT.
class apartment_thread {
 public:
  apartment_thread() {
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      ITestParams *object = comtest::new_params_object();
      CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                       reinterpret_cast<void **>(&git_));
      git_->RegisterInterfaceInGlobal(object, __uuidof(ITestParams), &cookie_);
      object->Release();
      SetEvent(ready);
      for (;;) {
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &stop_, INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      }
      git_->RevokeInterfaceFromGlobal(cookie_);
      git_->Release();
      CoUninitialize();
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  ~apartment_thread() {
    SetEvent(stop_);
    thread_.join();
    CloseHandle(stop_);
  }
  IGlobalInterfaceTable *git() const { return git_; }
  DWORD cookie() const { return cookie_; }

 private:
  std::thread thread_;
  HANDLE stop_;
  IGlobalInterfaceTable *git_ = nullptr;
  DWORD cookie_ = 0;
};

void BM_ProxyCall(benchmark::State &state) {
  apartment_thread home;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ITestParams *proxy = nullptr;
  home.git()->GetInterfaceFromGlobal(home.cookie(), __uuidof(ITestParams), reinterpret_cast<void **>(&proxy));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) proxy->Nothing();
  record(state, std::chrono::steady_clock::now() - start, proxy_ns);
  proxy->Release();
  CoUninitialize();
}

void BM_GitLookupCallRelease(benchmark::State &state) {
  apartment_thread home;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ITestParams *proxy = nullptr;
    home.git()->GetInterfaceFromGlobal(home.cookie(), __uuidof(ITestParams), reinterpret_cast<void **>(&proxy));
    proxy->Nothing();
    proxy->Release();
  }
  record(state, std::chrono::steady_clock::now() - start, git_ns);
  CoUninitialize();
}

}  // namespace

int main(int argc, char **argv) {
  // Rounds alternate, so that a change in the machine's load falls on all.
  constexpr int rounds = 5;
  for (int i = 0; i < rounds; ++i) {
    benchmark::RegisterBenchmark("CondvarPingPong", BM_CondvarPingPong)->UseRealTime()->MinTime(0.3);
    benchmark::RegisterBenchmark("SpinPingPong", BM_SpinPingPong)->UseRealTime()->MinTime(0.3);
    benchmark::RegisterBenchmark("ProxyCall", BM_ProxyCall)->UseRealTime()->MinTime(0.3);
    benchmark::RegisterBenchmark("GitLookupCallRelease", BM_GitLookupCallRelease)->UseRealTime()->MinTime(0.3);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (floor_ns > 0 && proxy_ns > 0 && git_ns > 0) {
    std::printf("proxy call / condition_variable floor: %.2f (%.0f ns / %.0f ns; goal <= 1.50)\n", proxy_ns / floor_ns,
                proxy_ns, floor_ns);
    std::printf("GIT look-up + call + release / floor: %.2f (%.0f ns)\n", git_ns / floor_ns, git_ns);
  }
  if (spin_ns > 0 && proxy_ns > 0 && git_ns > 0) {
    std::printf("proxy call / spinning ping-pong floor: %.2f (%.0f ns / %.0f ns)\n", proxy_ns / spin_ns, proxy_ns, spin_ns);
    std::printf("GIT look-up + call + release / spinning floor: %.2f\n", git_ns / spin_ns);
  }
  return 0;
}
