// The trace log as configured through the registry while the process runs:
// the watcher started at load reads "TraceFile" and "TraceFlags" again after
// every change, and records go to the file (UTF-16LE, CR LF, no byte-order
// mark) or to the debugger output; a file that cannot be used is reported
// there instead, and never makes a traced call wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillmere/jni/handle.h"
#include "quillmere/jni/trace.h"

using namespace quillmere::jni;
namespace fs = std::filesystem;

namespace {

constexpr DWORD reading_limit_ms = 20000;
constexpr DWORD entry = 0x10, exit_ = 0x20, error = 0x04000000, return_value = 0x10000000, information = 0x40000000;

std::u16string utf16(const std::string &s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, reinterpret_cast<LPWSTR>(out.data()), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

std::string utf8(const std::u16string &s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string file_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// UTF-16LE text as lines without their CR LF; `complete` says whether the
// last one ended with CR LF.
std::vector<std::string> lines_of(const std::string &bytes, bool *complete = nullptr) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
    lines.push_back(utf8(text.substr(start, end - start)));
  if (complete) *complete = start == text.size() && bytes.size() % 2 == 0;
  return lines;
}

std::vector<std::string> trace_lines(const fs::path &path, bool *complete = nullptr) {
  return lines_of(file_bytes(path), complete);
}

// The records of this process in the debugger output, without their prefix.
std::vector<std::string> debugger_records() {
  const char *debugger = std::getenv("QM_DEBUG_OUTPUT");
  std::istringstream records(debugger ? file_bytes(debugger) : std::string());
  const std::string prefix = "[" + std::to_string(GetCurrentProcessId()) + "] ";
  std::vector<std::string> ours;
  for (std::string record; std::getline(records, record);)
    if (record.rfind(prefix, 0) == 0) ours.push_back(record.substr(prefix.size()));
  return ours;
}

// What follows the ids, the time stamp and the blank; the ids must be this
// thread's (or `thread`'s).
std::string body_of(const std::string &line, DWORD thread = GetCurrentThreadId()) {
  static const std::regex shape(R"(^([0-9a-f]{8}) ([0-9a-f]{8}) \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)");
  std::smatch m;
  if (!std::regex_match(line, m, shape)) return "<malformed> " + line;
  char ids[32];
  std::snprintf(ids, sizeof ids, "%08x %08x", static_cast<unsigned>(GetCurrentProcessId()), static_cast<unsigned>(thread));
  if (m[1].str() + " " + m[2].str() != ids) return "<other ids> " + line;
  return m[3].str();
}

// The bodies of the file's lines written by `thread`. Other threads of the
// process (the watcher among them) may trace their own DllMain notifications
// while a flag for entries is set; their lines are left out.
std::vector<std::string> bodies_of(const fs::path &path, DWORD thread = GetCurrentThreadId()) {
  std::vector<std::string> bodies;
  for (const std::string &line : trace_lines(path)) {
    std::string body = body_of(line, thread);
    if (body.rfind("<other ids>", 0) != 0) bodies.push_back(std::move(body));
  }
  return bodies;
}

// Descriptors of this process open on `path`.
int open_descriptors_on(const fs::path &path) {
  int n = 0;
  for (const auto &fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && (target == path || target.string() == path.string() + " (deleted)")) ++n;
  }
  return n;
}

void emit(DWORD kind, const char *text, const char *function = "fn", int line = 10) {
  trace_stream() << text;
  trace_emit(kind, "t.cpp", line, function);
}

class TraceLog : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *sandbox = std::getenv("QMVK_TEST_SANDBOX");
    ASSERT_NE(sandbox, nullptr) << "run through run_sandboxed.sh";
    dir_ = fs::path(sandbox) / "traces";
    fs::create_directories(dir_);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, OLESTR("Software\\Quillmere"), 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, key_.put(), nullptr),
              ERROR_SUCCESS);
    // Every case starts without trace values, so that each value it writes
    // is a change (the cases may share a process).
    for (const WCHAR *name : {OLESTR("TraceFile"), OLESTR("TraceFlags")})
      if (RegQueryValueExW(key_.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) remove(name);
  }

  // Each change is followed by the watcher's reading of it.
  void change(const std::function<LONG()> &write) {
    const unsigned seen = trace_config_readings();
    ASSERT_EQ(write(), ERROR_SUCCESS);
    ASSERT_TRUE(trace_wait_config_reading(seen, reading_limit_ms)) << "the watcher did not read the change";
  }
  void set_file(const std::u16string &value) {
    change([&] {
      return RegSetValueExW(key_.get(), OLESTR("TraceFile"), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    });
  }
  void set_file(const fs::path &path) { set_file(utf16(path.string())); }
  void set_flags(DWORD flags) {
    change([&] {
      return RegSetValueExW(key_.get(), OLESTR("TraceFlags"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&flags),
                            sizeof flags);
    });
  }
  void remove(const WCHAR *name) {
    change([&] { return RegDeleteValueW(key_.get(), name); });
  }

  fs::path dir_;
  reg_key key_;
};

TEST_F(TraceLog, EntryAndExitFlagsWriteNestedScopesIndentedAndNothingElse) {
  const fs::path file = dir_ / "scopes.log";
  set_flags(entry | exit_);
  set_file(file);
  {
    trace_stream() << "outer text";
    trace_scope outer("t.cpp", 1, "outer");
    {
      trace_stream() << "inner text";
      trace_scope inner("t.cpp", 2, "inner");
      emit(error, "not written");
      emit(return_value, "not written");
      emit(information, "not written");
    }
  }
  bool complete = false;
  trace_lines(file, &complete);
  EXPECT_TRUE(complete);
  const std::vector<std::string> bodies = bodies_of(file);
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(bodies[0], "=>[t.cpp@   1] outer() -- outer text");
  EXPECT_EQ(bodies[1], "  =>[t.cpp@   2] inner() -- inner text");
  EXPECT_EQ(bodies[2], "    <=");
  EXPECT_EQ(bodies[3], "  <=");
  const std::string bytes = file_bytes(file);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_NE(bytes.substr(0, 2), std::string("\xff\xfe")) << "no byte-order mark";
}

TEST_F(TraceLog, ReturnValueFlagAloneWritesReturnLinesWithoutIndentation) {
  const fs::path file = dir_ / "returns.log";
  set_flags(return_value);
  set_file(file);
  {
    trace_scope scope("t.cpp", 1, "outer");
    emit(return_value, "r=7", "outer", 5);
  }
  const std::vector<std::string> lines = trace_lines(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(body_of(lines[0]), "RET:[t.cpp@   5] outer() -- r=7");
}

TEST_F(TraceLog, ARecordTextWithLineBreaksStaysOneLine) {
  const fs::path file = dir_ / "breaks.log";
  set_flags(information | error);
  set_file(file);
  emit(information, "first\r\nsecond\nthird");
  emit(error, "failed\r\n");
  const std::vector<std::string> lines = trace_lines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(body_of(lines[0]), "INF:[t.cpp@  10] fn() -- first..second.third");
  EXPECT_EQ(body_of(lines[1]), "ERR:[t.cpp@  10] fn() -- failed..");
}

TEST_F(TraceLog, ANewTraceFileClosesTheOldOneAndLaterLinesAreAppendedToTheNew) {
  const fs::path first = dir_ / "first.log", second = dir_ / "second.log";
  {
    // The second file already holds a line of an earlier run.
    std::ofstream earlier(second, std::ios::binary);
    earlier.write("o\0l\0d\0\r\0\n\0", 10);
  }
  set_flags(information);
  set_file(first);
  emit(information, "to the first");
  EXPECT_EQ(open_descriptors_on(first), 1);
  set_file(second);
  EXPECT_EQ(open_descriptors_on(first), 0);
  emit(information, "to the second");

  const std::vector<std::string> in_first = trace_lines(first), in_second = trace_lines(second);
  ASSERT_EQ(in_first.size(), 1u);
  EXPECT_EQ(body_of(in_first[0]), "INF:[t.cpp@  10] fn() -- to the first");
  ASSERT_EQ(in_second.size(), 2u);
  EXPECT_EQ(in_second[0], "old");
  EXPECT_EQ(body_of(in_second[1]), "INF:[t.cpp@  10] fn() -- to the second");
}

TEST_F(TraceLog, WritingTheSameTraceFileAgainReopensNothing) {
  const fs::path file = dir_ / "same.log";
  set_flags(information);
  set_file(file);
  emit(information, "before");
  ASSERT_TRUE(fs::remove(file));  // a reopening would make a new file
  // Rewriting the same data may not count as a change of the key; the change
  // of the flags makes sure the watcher reads both values again.
  const unsigned seen = trace_config_readings();
  const std::u16string same = utf16(file.string());
  ASSERT_EQ(RegSetValueExW(key_.get(), OLESTR("TraceFile"), 0, REG_SZ, reinterpret_cast<const BYTE *>(same.c_str()),
                           static_cast<DWORD>((same.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  set_flags(information | error);
  EXPECT_GT(trace_config_readings(), seen);
  emit(information, "after");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(open_descriptors_on(file), 1);
}

TEST_F(TraceLog, ATraceFileValueTooLongForItsBufferCountsAsMissing) {
  const fs::path file = dir_ / "long.log";
  set_flags(information);
  set_file(file);
  emit(information, "kept");
  set_file(std::u16string(261, u'a'));  // 261 characters and a terminator do not fit 522 bytes
  EXPECT_EQ(open_descriptors_on(file), 0);
  emit(information, "dropped");
  const std::vector<std::string> lines = trace_lines(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(body_of(lines[0]), "INF:[t.cpp@  10] fn() -- kept");
}

TEST_F(TraceLog, WithoutTraceFlagsNothingIsWritten) {
  const fs::path file = dir_ / "no-flags.log";
  set_flags(information);
  set_file(file);
  remove(OLESTR("TraceFlags"));
  emit(information, "dropped");
  EXPECT_TRUE(trace_lines(file).empty());
  EXPECT_TRUE(trace_enabled.load());  // a destination is active: texts are still built
}

TEST_F(TraceLog, OutputDebugStringInAnyLetterCaseSendsLinesToTheDebuggerAndCreatesNoFile) {
  const char *debugger = std::getenv("QM_DEBUG_OUTPUT");
  ASSERT_NE(debugger, nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  set_flags(information);
  set_file(std::u16string(u"outputDEBUGstring"));
  emit(information, "to the debugger");
  EXPECT_FALSE(fs::exists(dir_ / "outputDEBUGstring"));

  // The debugger output takes each string as one record without its line end.
  std::istringstream records(file_bytes(debugger));
  const std::string prefix = "[" + std::to_string(GetCurrentProcessId()) + "] ";
  std::vector<std::string> ours;
  for (std::string record; std::getline(records, record);)
    if (record.find("to the debugger") != std::string::npos) ours.push_back(record);
  ASSERT_EQ(ours.size(), 1u);
  ASSERT_EQ(ours[0].rfind(prefix, 0), 0u) << ours[0];
  EXPECT_EQ(body_of(ours[0].substr(prefix.size())), "INF:[t.cpp@  10] fn() -- to the debugger");
}

TEST_F(TraceLog, LibraryThreadNotificationsAreTracedAsDllMainScopes) {
  const fs::path file = dir_ / "notifications.log";
  set_flags(entry | exit_);
  set_file(file);
  DWORD worker_id = 0;
  std::thread worker([&] {
    // A call into the layer delivers DLL_THREAD_ATTACH, unless another thread
    // holds the loader lock at that moment: then a later call does.
    worker_id = GetCurrentThreadId();
    for (int call = 0; call < 5000; ++call) {
      const std::vector<std::string> bodies = bodies_of(file, worker_id);
      if (!bodies.empty()) break;
      Sleep(1);
    }
  });
  worker.join();
  const std::vector<std::string> bodies = bodies_of(file, worker_id);
  const std::regex attach(R"(^=>\[.*vkj_jni\.cpp@ *\d+\] DllMain\(\) -- DLL_THREAD_ATTACH \[3\.3\.0\]$)");
  const std::regex detach(R"(^=>\[.*vkj_jni\.cpp@ *\d+\] DllMain\(\) -- DLL_THREAD_DETACH$)");
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_TRUE(std::regex_match(bodies[0], attach)) << bodies[0];
  EXPECT_EQ(bodies[1], "  <=");
  EXPECT_TRUE(std::regex_match(bodies[2], detach)) << bodies[2];
  EXPECT_EQ(bodies[3], "  <=");
}

TEST_F(TraceLog, ManyThreadsWritingAtOnceNeverMixWithinALine) {
  const fs::path file = dir_ / "threads.log";
  set_flags(information);
  set_file(file);
  const unsigned readings_before = trace_config_readings();
  constexpr int threads = 8, records = 300;
  const std::string payload(200, 'p');
  std::vector<std::thread> workers;
  std::vector<DWORD> ids(threads);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      ids[t] = GetCurrentThreadId();
      for (int i = 0; i < records; ++i) {
        const std::string text = "t" + std::to_string(t) + " n" + std::to_string(i) + " " + payload;
        emit(information, text.c_str());
      }
    });
  }
  for (auto &w : workers) w.join();

  bool complete = false;
  const std::vector<std::string> lines = trace_lines(file, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(lines.size(), static_cast<size_t>(threads * records))
      << "configuration readings meanwhile: " << trace_config_readings() - readings_before;
  std::map<std::string, int> seen;
  const std::regex shape("^INF:\\[t\\.cpp@  10\\] fn\\(\\) -- (t(\\d+) n\\d+) " + payload + "$");
  for (const std::string &line : lines) {
    const std::string::size_type pos = line.find("INF:");
    ASSERT_NE(pos, std::string::npos) << line;
    std::smatch m;
    const std::string body = line.substr(pos);
    ASSERT_TRUE(std::regex_match(body, m, shape)) << line;
    EXPECT_EQ(body_of(line, ids[std::stoi(m[2].str())]), body);
    ++seen[m[1].str()];
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(threads * records));
}

// A FIFO nobody reads. Should an open of it block, opening both ends at
// once (at the latest when the FIFO goes) lets it go on.
class unread_fifo {
 public:
  explicit unread_fifo(fs::path path) : path_(std::move(path)) { made_ = mkfifo(path_.c_str(), 0600) == 0; }
  unread_fifo(const unread_fifo &) = delete;
  unread_fifo &operator=(const unread_fifo &) = delete;
  ~unread_fifo() {
    release_blocked_open();
    fs::remove(path_);
  }
  bool made() const { return made_; }
  void release_blocked_open() { close(open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)); }

 private:
  fs::path path_;
  bool made_ = false;
};

struct unusable_file_case {
  const char *case_name;
  const char *what;
  const char *name;  // in the case's folder; null: the path itself
  const char *path;  // when not in the folder
  bool fifo;
  DWORD error;
  const char *reason;
};

void PrintTo(const unusable_file_case &c, std::ostream *os) { *os << c.what; }

class UnusableTraceFile : public TraceLog, public ::testing::WithParamInterface<unusable_file_case> {
 protected:
  // The debugger records that report `path` as unusable.
  int reports_of(const std::string &path) {
    const unusable_file_case &c = GetParam();
    const std::string report = "vkj_jni: TraceFile \"" + path + "\" cannot be used: error " + std::to_string(c.error) +
                               ": " + c.reason;
    int n = 0;
    for (const std::string &record : debugger_records()) n += record == report;
    return n;
  }
};

// The file is reported once per change of the value (not at each reading),
// and a traced call made meanwhile never waits for the file.
TEST_P(UnusableTraceFile, IsReportedOncePerChangeAndNeverBlocksATracedCall) {
  const unusable_file_case &c = GetParam();
  fs::create_directories(dir_ / "folder");
  const std::string path = c.name ? (dir_ / c.name).string() : std::string(c.path);
  std::unique_ptr<unread_fifo> fifo;
  if (c.fifo) {
    fifo = std::make_unique<unread_fifo>(path);
    ASSERT_TRUE(fifo->made());
  }
  set_flags(information);
  set_file(std::u16string(u"OutputDebugString"));  // a destination is active while the value changes
  set_file(utf16(path));
  EXPECT_EQ(reports_of(path), 1) << c.what;

  auto tracing = std::async(std::launch::async, [] { emit(information, "while the file is refused"); });
  if (tracing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << c.what << ": a traced call waits";
    if (fifo) fifo->release_blocked_open();
  }
  tracing.get();

  set_flags(information | error);  // read again, the value unchanged
  EXPECT_EQ(reports_of(path), 1) << c.what;
  remove(OLESTR("TraceFile"));
  set_file(utf16(path));
  EXPECT_EQ(reports_of(path), 2) << c.what;
  for (const std::string &record : debugger_records())
    EXPECT_EQ(record.find("while the file is refused"), std::string::npos) << c.what << ": " << record;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnusableTraceFile,
    ::testing::Values(
        unusable_file_case{"MissingFolder", "a file in a folder that does not exist", "missing/trace.log", nullptr, false,
                           ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        unusable_file_case{"Folder", "a folder", "folder", nullptr, false, ERROR_ACCESS_DENIED, "Access is denied."},
        unusable_file_case{"Fifo", "a FIFO nobody reads", "trace.fifo", nullptr, true, ERROR_NOT_SUPPORTED,
                           "The request is not supported."},
        unusable_file_case{"NullDevice", "the null device", nullptr, "/dev/null", false, ERROR_NOT_SUPPORTED,
                           "The request is not supported."}),
    [](const ::testing::TestParamInfo<unusable_file_case> &info) { return std::string(info.param.case_name); });

TEST_F(TraceLog, ATraceFilePastFourGiBGetsNewLinesAtItsEnd) {
  const fs::path file = dir_ / "large.log";
  const off_t size = (off_t{1} << 32) + 6;  // sparse: no disk space is used
  {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  set_flags(information);
  set_file(file);
  emit(information, "after 4 GiB");
  remove(OLESTR("TraceFile"));

  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  std::string head(16, '\1'), tail(static_cast<size_t>(st.st_size > size ? st.st_size - size : 0), '\0');
  EXPECT_EQ(pread(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(pread(fd, tail.data(), tail.size(), size), static_cast<ssize_t>(tail.size()));
  close(fd);
  fs::remove(file);
  EXPECT_EQ(head, std::string(16, '\0')) << "the start of the file is untouched";
  bool complete = false;
  const std::vector<std::string> lines = lines_of(tail, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(body_of(lines[0]), "INF:[t.cpp@  10] fn() -- after 4 GiB");
}

}  // namespace
