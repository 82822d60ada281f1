// Debugger output: the file and socket sinks named by QM_DEBUG_OUTPUT, the
// per-user viewer socket, and the qmdbgview viewer.
#include <windows.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "native_dir.h"

namespace {

using process_test::child_process;
using process_test::native_dir;

// A file that cannot be opened reads as an empty string, so a missing sink file shows up as a
// failed comparison and not as an error of its own.
std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string prefix() { return "[" + std::to_string(getpid()) + "] "; }

// Sets an environment variable for the length of a test.
class scoped_env {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
  // tells a variable that was set but empty from one that was not set. A null value removes the
  // variable for the scope.
  scoped_env(const char *name, const char *value) : name_(name) {
    if (const char *old = getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Nested scopes undo themselves in reverse order: a test's own QM_DEBUG_OUTPUT goes first and
  // gives back the unset state made by the fixture.
  ~scoped_env() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// A datagram socket bound at a path, as a test's own sink.
class datagram_listener {
 public:
  explicit datagram_listener(const std::string &path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~datagram_listener() {
    close(fd_);
    // Closing a bound Unix socket leaves its file behind, so the file is removed separately.
    unlink(path_.c_str());
  }
  bool bound() const { return bound_; }
  // Waits for a datagram. One recv takes one whole datagram, so two strings sent separately are
  // never joined in a result.
  std::string receive() {
    char buffer[70000];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  // What is queued, without waiting.
  std::string receive_pending() {
    char buffer[70000];
    ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

// Every test writes with its own runtime directory, so that a viewer the
// user runs sees none of it.
class DebugOutput : public testing::Test {
 protected:
  // The order of these members matters: runtime takes its path from dir, so dir must be built
  // first, and it is destroyed only after both variables have been restored.
  native_dir dir;
  scoped_env runtime{"XDG_RUNTIME_DIR", dir.path().c_str()};
  // A sink named in the environment of the person running the tests is removed here, so that each
  // test begins without one.
  scoped_env sink{"QM_DEBUG_OUTPUT", nullptr};
};

TEST_F(DebugOutput, FileSinkGetsOneLinePerStringWithTheProcessId) {
  std::string file = dir / "debug.txt";
  scoped_env named("QM_DEBUG_OUTPUT", file.c_str());
  OutputDebugStringA("ends with a line feed\n");
  OutputDebugStringA("ends without one");
  OutputDebugStringW(u"wide caf\u00e9 \U0001F600\r\n");
  OutputDebugStringW(u"lone \xD800 surrogate");
  OutputDebugStringA(nullptr);
  // Four lines are expected from five calls, as the null pointer writes nothing. Each line ends in
  // exactly one line feed, whether the string brought "\r\n", "\n" or none. Wide text arrives as
  // UTF-8: the emoji's surrogate pair becomes four bytes, and the lone surrogate becomes U+FFFD,
  // EF BF BD.
  EXPECT_EQ(contents(file), prefix() + "ends with a line feed\n" + prefix() + "ends without one\n" + prefix() +
                                "wide caf\xC3\xA9 \xF0\x9F\x98\x80\n" + prefix() + "lone \xEF\xBF\xBD surrogate\n");
}

TEST_F(DebugOutput, SocketSinkGetsADatagramPerString) {
  std::string path = dir / "sink.sock";
  datagram_listener listener(path);
  ASSERT_TRUE(listener.bound());
  scoped_env named("QM_DEBUG_OUTPUT", path.c_str());
  OutputDebugStringA("one");
  OutputDebugStringW(u"two\n");
  // The datagrams wait in the socket's queue, so both can be sent before the first is received,
  // and they come out in the order sent.
  EXPECT_EQ(listener.receive(), prefix() + "one\n");
  EXPECT_EQ(listener.receive(), prefix() + "two\n");
}

TEST_F(DebugOutput, ListeningViewerSocketGetsTheStringsToo) {
  std::string file = dir / "debug.txt";
  scoped_env named("QM_DEBUG_OUTPUT", file.c_str());
  // This name in the runtime directory is where the viewer listens, so the bound socket stands in
  // for a running viewer.
  datagram_listener viewer(dir / "qmdbgview.sock");
  ASSERT_TRUE(viewer.bound());
  OutputDebugStringA("both");
  EXPECT_EQ(viewer.receive(), prefix() + "both\n");
  EXPECT_EQ(contents(file), prefix() + "both\n");
}

TEST_F(DebugOutput, WithoutSinksNothingIsWrittenAnywhere) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
  int saved_out = dup(1), saved_err = dup(2);
  dup2(pipe_fds[1], 1);
  dup2(pipe_fds[1], 2);
  SetLastError(1234);
  OutputDebugStringA("nobody hears this");
  OutputDebugStringW(u"nor this");
  // Read before the descriptor calls below, which could disturb it.
  DWORD error = GetLastError();
  // The real descriptors go back before any check runs, so that a failure message reaches the
  // terminal and not the pipe.
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(pipe_fds[1]);
  char buffer[64];
  // With every write end closed, an empty pipe gives 0 at once. Anything written above would give
  // a positive count.
  EXPECT_LE(read(pipe_fds[0], buffer, sizeof buffer), 0) << "nothing on standard output or error";
  close(pipe_fds[0]);
  EXPECT_EQ(error, 1234u) << "the last error is left alone";
  EXPECT_FALSE(std::filesystem::exists(dir / "qmdbgview.sock"));
}

TEST_F(DebugOutput, ConcurrentWritersNeverMixWithinALine) {
  std::string file = dir / "debug.txt";
  scoped_env named("QM_DEBUG_OUTPUT", file.c_str());
  constexpr int threads = 6, strings = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([t] {
      // The number and the repeated letter depend on the same index, writer 2 sending a hundred
      // times 'c', so a line mixed from two writers cannot match.
      std::string text = "writer " + std::to_string(t) + " " + std::string(100, static_cast<char>('a' + t));
      for (int i = 0; i < strings; ++i) OutputDebugStringA(text.c_str());
    });
  for (auto &w : writers) w.join();
  std::istringstream in(contents(file));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    int t = -1;
    // The index is read from just after the prefix and used to rebuild the whole expected line,
    // since the order of the writers is not fixed.
    ASSERT_EQ(sscanf(line.c_str() + prefix().size(), "writer %d", &t), 1) << line;
    ASSERT_EQ(line, prefix() + "writer " + std::to_string(t) + " " + std::string(100, static_cast<char>('a' + t)));
    ++count;
  }
  // 6 writers with 200 strings each must leave 1200 lines. A lost line would pass the checks in
  // the loop and show only here.
  EXPECT_EQ(count, threads * strings);
}

// A sink that is neither a regular file nor a socket gets nothing, and the
// writer never waits for it: a FIFO without a reader would otherwise block
// the open for ever (in a library's DllMain, the whole load).
struct special_sink_case {
  const char *what;
  bool fifo_reader_present;
};

// googletest finds this overload by the argument's type and uses it to print the parameter in
// place of its raw bytes.
void PrintTo(const special_sink_case &c, std::ostream *os) { *os << c.what; }

class SpecialSink : public DebugOutput, public testing::WithParamInterface<special_sink_case> {};

TEST_P(SpecialSink, GetsNothingAndNeverBlocksTheWriter) {
  const special_sink_case &c = GetParam();
  std::string path = dir / "sink.fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open although no writer exists yet, and keeps the read below from
  // waiting.
  int reader = c.fifo_reader_present ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  scoped_env named("QM_DEBUG_OUTPUT", path.c_str());
  // The write runs on its own thread, so that a blocked open becomes a reported failure after ten
  // seconds and does not hang the test.
  auto writing = std::async(std::launch::async, [] { OutputDebugStringA("into a FIFO"); });
  if (writing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << c.what << ": OutputDebugStringA blocked";
    close(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));  // lets the blocked open go on
  }
  // Must come after the release above, because it waits for the writer to end.
  writing.get();
  if (reader >= 0) {
    char buffer[64];
    // Both results for an empty FIFO pass: 0 when no writer has it open, -1 when one does.
    EXPECT_LE(read(reader, buffer, sizeof buffer), 0) << c.what << ": the FIFO got a record";
    close(reader);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialSink,
                         testing::Values(special_sink_case{"FIFO without a reader", false},
                                         special_sink_case{"FIFO with a reader", true}),
                         [](const testing::TestParamInfo<special_sink_case> &info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // descriptions in what, which have spaces, cannot serve here.
                           return info.param.fifo_reader_present ? "WithReader" : "WithoutReader";
                         });

TEST_F(DebugOutput, NullDeviceSinkIsHarmless) {
  scoped_env named("QM_DEBUG_OUTPUT", "/dev/null");
  SetLastError(1234);
  OutputDebugStringA("into nothing");
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(DebugOutput, NoDebuggerIsAttached) { EXPECT_FALSE(IsDebuggerPresent()); }

// --- The viewer -----------------------------------------------------------

// Starts qmdbgview with args and waits until it listens.
std::unique_ptr<child_process> start_viewer(std::vector<std::string> args, std::string &first_line) {
  // The program's path goes in front because child_process runs the first argument.
  args.insert(args.begin(), QMDBGVIEW);
  auto viewer = std::make_unique<child_process>(args);
  // read_error_line blocks until the viewer reports on standard error, so strings written after
  // this call find its socket bound. A viewer that did not start gives an empty line, which fails
  // the callers' checks on it.
  first_line = viewer->started() ? viewer->read_error_line() : "";
  return viewer;
}

TEST_F(DebugOutput, ViewerShowsWhatProcessesWrite) {
  std::string listening;
  // The count makes the viewer end by itself after two strings. Without it, finish would wait for
  // ever for the pipes to close.
  auto viewer = start_viewer({"--count", "2", "--no-time"}, listening);
  ASSERT_EQ(listening, "qmdbgview: listening on " + (dir / "qmdbgview.sock"));
  OutputDebugStringA("first line\n");
  OutputDebugStringW(u"second line");
  viewer->finish();
  EXPECT_EQ(viewer->status(), 0);
  EXPECT_EQ(viewer->output(), prefix() + "first line\n" + prefix() + "second line\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "qmdbgview.sock")) << "the viewer removes its socket";
}

TEST_F(DebugOutput, ViewerFiltersByProcess) {
  std::string listening;
  auto viewer = start_viewer({"--count", "1", "--no-time", "--pid", std::to_string(getpid())}, listening);
  ASSERT_NE(listening.find("listening"), std::string::npos) << listening;
  // Another process writes first (its module's DllMain says it attached).
  child_process other({QMTEST_EXIT_CHILD, "return", QMTEST_MODULE_WITH_ENTRY});
  // Waiting for the other process puts its string ahead of ours. With a count of 1, a viewer that
  // counted filtered strings would end before showing "ours".
  other.finish();
  ASSERT_EQ(other.status(), 0);
  OutputDebugStringA("ours");
  viewer->finish();
  EXPECT_EQ(viewer->output(), prefix() + "ours\n");
}

TEST_F(DebugOutput, ViewerTimestampsEachLine) {
  std::string listening;
  auto viewer = start_viewer({"--count", "1"}, listening);
  OutputDebugStringA("stamped");
  viewer->finish();
  const std::string &out = viewer->output();
  // "HH:MM:SS.mmm [pid] stamped"
  ASSERT_EQ(out.size(), 13 + prefix().size() + 8) << out;
  // The stamp "HH:MM:SS.mmm" takes 12 characters and a space makes 13. "stamped" with its line
  // feed adds 8. The size is asserted first, so these fixed positions exist.
  EXPECT_EQ(out[2], ':');
  EXPECT_EQ(out[8], '.');
  EXPECT_EQ(out.substr(13), prefix() + "stamped\n");
}

TEST_F(DebugOutput, SecondViewerIsRefusedAndAStaleSocketReplaced) {
  // A socket file whose owner is gone, as a killed viewer leaves it.
  int leftover = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = dir / "qmdbgview.sock";
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(leftover, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  close(leftover);  // the file stays

  std::string listening;
  auto viewer = start_viewer({"--count", "1", "--no-time"}, listening);
  ASSERT_EQ(listening, "qmdbgview: listening on " + path);

  std::string refused;
  auto second = start_viewer({"--count", "1"}, refused);
  // The refusal has already been read as the first line, so this only collects the exit status.
  second->finish();
  EXPECT_EQ(second->status(), 1);
  EXPECT_EQ(refused, "qmdbgview: another viewer is listening on " + path);

  // The first viewer must still receive this, which shows that the refused one left the socket
  // file in place.
  OutputDebugStringA("still served");
  viewer->finish();
  EXPECT_EQ(viewer->output(), prefix() + "still served\n");
}

}  // namespace
