// The start of the apartment thread: loading the library starts none, the
// first user starts exactly one even when many threads come at once, and an
// apartment that cannot initialise COM fails creation at once. Each case
// needs a process where nothing has started the thread yet (ctest runs every
// case in a process of its own).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <latch>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillmere/jni/sta_thread.h"

using namespace quillmere::jni;

namespace {

#define SKIP_UNLESS_FRESH_PROCESS()                                                  \
  if (STAThread::current()) GTEST_SKIP() << "the apartment thread already runs in this process"

std::string debugger_output() {
  const char *path = std::getenv("QM_DEBUG_OUTPUT");
  if (!path) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ApartmentStart, LoadingTheLibraryWritesItsMessageAndStartsNoApartmentThread) {
  SKIP_UNLESS_FRESH_PROCESS();
  ASSERT_NE(std::getenv("QM_DEBUG_OUTPUT"), nullptr) << "run through run_sandboxed.sh";
  const std::string record = "[" + std::to_string(GetCurrentProcessId()) + "] vkj_jni DLL_PROCESS_ATTACH 3.3.0\n";
  EXPECT_NE(debugger_output().find(record), std::string::npos) << debugger_output();
  EXPECT_EQ(STAThread::current(), nullptr);
}

TEST(ApartmentStart, ThreadsThatComeFirstTogetherShareOneInstance) {
  SKIP_UNLESS_FRESH_PROCESS();
  constexpr int threads = 16;
  std::latch start(threads);
  std::vector<STAThread *> seen(threads);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = STAThread::instance(nullptr);
    });
  }
  for (auto &w : workers) w.join();
  const std::set<STAThread *> distinct(seen.begin(), seen.end());
  ASSERT_EQ(distinct.size(), 1u);
  ASSERT_NE(*distinct.begin(), nullptr);
  EXPECT_EQ(STAThread::current(), *distinct.begin());
  EXPECT_NE(STAThread::current()->thread_id(), GetCurrentThreadId());
}

TEST(ApartmentStart, AnApartmentThatCannotInitialiseComFailsAtOnceAndALaterTryCanSucceed) {
  SKIP_UNLESS_FRESH_PROCESS();
  const apartment_initializer previous = set_apartment_initializer([]() -> HRESULT { return E_OUTOFMEMORY; });
  EXPECT_EQ(STAThread::instance(nullptr), nullptr);
  EXPECT_EQ(STAThread::current(), nullptr);
  set_apartment_initializer(previous);
  STAThread *sta = STAThread::instance(nullptr);
  ASSERT_NE(sta, nullptr);
  EXPECT_EQ(sta->request(WM_STA_REVOKE, 0), 1);
}

}  // namespace
