// The trace from the very start of a process: settings written before a
// process starts apply to the records of its load and of its first calls,
// and neither a FIFO as the trace file nor one as the debugger output makes
// the load or those calls wait. Each case starts a child process that links
// the library, with the settings already in the registry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillmere/jni/handle.h"

extern char **environ;

using quillmere::jni::reg_key;
namespace fs = std::filesystem;

namespace {

constexpr DWORD entry = 0x10, exit_ = 0x20, information = 0x40000000;
// Far above a child's run (a few milliseconds, seconds under the sanitizers).
constexpr auto child_limit = std::chrono::seconds(30);

std::string file_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The UTF-16LE lines of a trace file (ASCII text) without their CR LF.
std::vector<std::string> trace_lines(const fs::path &path) {
  const std::string bytes = file_bytes(path);
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i + 1] ? '?' : bytes[i]);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The bodies of the lines of process `pid`, after its ids and time stamp.
std::vector<std::string> bodies_of_process(const fs::path &path, pid_t pid) {
  char ids[16];
  std::snprintf(ids, sizeof ids, "%08x ", static_cast<unsigned>(pid));
  static const std::regex shape(R"(^[0-9a-f]{8} [0-9a-f]{8} \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)");
  std::vector<std::string> bodies;
  for (const std::string &line : trace_lines(path)) {
    std::smatch m;
    if (line.rfind(ids, 0) == 0 && std::regex_match(line, m, shape)) bodies.push_back(m[1].str());
  }
  return bodies;
}

struct child_run {
  bool started = false;
  bool ended_in_time = false;
  int status = -1;
  pid_t pid = 0;
};

// Runs the child with `debug_output` as its QM_DEBUG_OUTPUT (empty: this
// process's). Past the limit `unblock` is called, and the child is killed
// if that did not end it.
child_run run_child(const std::string &debug_output, const std::function<void()> &unblock = [] {}) {
  std::vector<std::string> env_text;
  for (char **e = environ; *e; ++e)
    if (debug_output.empty() || std::strncmp(*e, "QM_DEBUG_OUTPUT=", 16) != 0) env_text.emplace_back(*e);
  if (!debug_output.empty()) env_text.push_back("QM_DEBUG_OUTPUT=" + debug_output);
  std::vector<char *> envp;
  for (std::string &e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = QMVK_TEST_TRACE_START_CHILD;
  char *argv[] = {program.data(), nullptr};

  child_run run;
  run.started = posix_spawn(&run.pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
  if (!run.started) return run;
  auto wait_until = [&](std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(run.pid, &run.status, WNOHANG) == run.pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  run.ended_in_time = wait_until(std::chrono::steady_clock::now() + child_limit);
  if (!run.ended_in_time) {
    unblock();
    if (!wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &run.status, 0);
    }
  }
  return run;
}

// A FIFO nobody reads; opening both ends at once lets an open blocked on it
// go on.
class unread_fifo {
 public:
  explicit unread_fifo(fs::path path) : path_(std::move(path)) { made_ = mkfifo(path_.c_str(), 0600) == 0; }
  unread_fifo(const unread_fifo &) = delete;
  unread_fifo &operator=(const unread_fifo &) = delete;
  ~unread_fifo() { fs::remove(path_); }
  bool made() const { return made_; }
  const fs::path &path() const { return path_; }
  void release_blocked_open() const { close(open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)); }

 private:
  fs::path path_;
  bool made_ = false;
};

class TraceAtStart : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *sandbox = std::getenv("QMVK_TEST_SANDBOX");
    ASSERT_NE(sandbox, nullptr) << "run through run_sandboxed.sh";
    dir_ = fs::path(sandbox) / "trace-start";
    fs::create_directories(dir_);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, OLESTR("Software\\Quillmere"), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              key_.put(), nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegDeleteValueW(key_.get(), OLESTR("TraceFile"));
    RegDeleteValueW(key_.get(), OLESTR("TraceFlags"));
  }
  void set_settings(const std::string &file, DWORD flags) {
    const std::u16string value(file.begin(), file.end());
    ASSERT_EQ(RegSetValueExW(key_.get(), OLESTR("TraceFile"), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key_.get(), OLESTR("TraceFlags"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&flags),
                             sizeof flags),
              ERROR_SUCCESS);
  }

  fs::path dir_;
  reg_key key_;
};

TEST_F(TraceAtStart, TheLoadAndTheFirstCallOfAProcessAreTraced) {
  const fs::path file = dir_ / "start.log";
  set_settings(file.string(), entry | exit_ | information);
  const child_run run = run_child("");
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.ended_in_time);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  const std::vector<std::string> bodies = bodies_of_process(file, run.pid);
  ASSERT_GE(bodies.size(), 3u);
  EXPECT_TRUE(std::regex_match(bodies[0], std::regex(R"(^=>\[.*vkj_jni\.cpp@ *\d+\] DllMain\(\) -- DLL_PROCESS_ATTACH \[3\.3\.0\]$)")))
      << bodies[0];
  EXPECT_EQ(bodies[1], "  <=");
  EXPECT_TRUE(std::regex_match(bodies[2], std::regex(R"(^INF:\[.*trace_start_child\.cpp@ *\d+\] main\(\) -- the first call of the process$)")))
      << bodies[2];
}

TEST_F(TraceAtStart, AFifoAsTheTraceFileIsReportedAndBlocksNothing) {
  const unread_fifo fifo(dir_ / "trace.fifo");
  ASSERT_TRUE(fifo.made());
  set_settings(fifo.path().string(), entry | exit_ | information);
  const fs::path debugger = dir_ / "debugger.log";
  const auto started = std::chrono::steady_clock::now();
  const child_run run = run_child(debugger.string(), [&] { fifo.release_blocked_open(); });
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(run.ended_in_time);
  // Not even the end of the process waits for a watcher stuck in an open.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  const std::string report = "[" + std::to_string(run.pid) + "] vkj_jni: TraceFile \"" + fifo.path().string() +
                             "\" cannot be used: error 50: The request is not supported.\n";
  EXPECT_NE(file_bytes(debugger).find(report), std::string::npos) << file_bytes(debugger);
}

TEST_F(TraceAtStart, AFifoAsTheDebuggerOutputLetsTheLoadFinish) {
  const unread_fifo fifo(dir_ / "debugger.fifo");
  ASSERT_TRUE(fifo.made());
  const child_run run = run_child(fifo.path().string(), [&] { fifo.release_blocked_open(); });
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(run.ended_in_time) << "the load waited for a reader of the debugger output";
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

}  // namespace
