// qmdbgview: shows, live, what this user's running processes write with
// OutputDebugStringA/W, as a debug viewer does on Windows.
//
//   qmdbgview [--socket PATH] [--pid PID] [--count N] [--no-time]
//   qmdbgview -h | --help | /?
//
// Each line shows the local time the record arrived, the writer's process id
// and its text. The viewer owns the socket while it runs and removes it when
// it ends (Ctrl-C, SIGTERM, or after --count records). Exit codes: 0 done
// (or usage asked for), 1 the socket could not be opened, 2 a bad command
// line.
#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "viewer_socket.h"

namespace {

volatile sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

struct options {
  std::string socket_path = qmdbgview::default_socket_path();
  long pid = 0;      // 0: every process
  long count = 0;    // 0: until stopped
  bool show_time = true;
};

void usage(FILE *to) {
  std::fprintf(to,
               "usage: qmdbgview [--socket PATH] [--pid PID] [--count N] [--no-time]\n"
               "       qmdbgview -h | --help | /?\n"
               "Shows the debugger output of this user's running processes live.\n"
               "  --socket PATH  listen on PATH instead of %s\n"
               "  --pid PID      show only the output of process PID\n"
               "  --count N      end after showing N records\n"
               "  --no-time      leave out the arrival time\n",
               qmdbgview::default_socket_path().c_str());
}

enum class parsed { run, help, bad };

// A whole positive decimal number: "x", "", "-1", "0" and overflows are refused.
bool positive_number(const char *text, long &out) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno || *end || value <= 0) return false;
  out = value;
  return true;
}

parsed parse(int argc, char **argv, options &o, std::string &error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "-h" || arg == "--help" || arg == "/?") return parsed::help;
    if ((arg == "--socket" || arg == "--pid" || arg == "--count") && !has_value) {
      error = std::string(arg) + " needs a value";
      return parsed::bad;
    }
    if (arg == "--socket") {
      o.socket_path = argv[++i];
    } else if (arg == "--pid" || arg == "--count") {
      const char *value = argv[++i];
      if (!positive_number(value, arg == "--pid" ? o.pid : o.count)) {
        error = std::string(arg) + " needs a positive whole number, not \"" + value + "\"";
        return parsed::bad;
      }
    } else if (arg == "--no-time") {
      o.show_time = false;
    } else {
      error = "unknown argument \"" + std::string(arg) + "\"";
      return parsed::bad;
    }
  }
  return parsed::run;
}

// The writer's pid from the record's "[pid] " prefix; 0 if there is none.
long record_pid(std::string_view record) {
  if (record.size() < 3 || record[0] != '[') return 0;
  return std::strtol(record.data() + 1, nullptr, 10);
}

void show(std::string_view record, bool show_time) {
  if (record.empty() || record.back() != '\n') {
    std::string line(record);
    line += '\n';
    show(line, show_time);
    return;
  }
  if (show_time) {
    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    std::printf("%02d:%02d:%02d.%03ld ", local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(now.tv_usec / 1000));
  }
  std::fwrite(record.data(), 1, record.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  options o;
  std::string parse_error;
  switch (parse(argc, argv, o, parse_error)) {
    case parsed::help:
      usage(stdout);
      return 0;
    case parsed::bad:
      std::fprintf(stderr, "qmdbgview: %s\n", parse_error.c_str());
      usage(stderr);
      return 2;
    case parsed::run:
      break;
  }
  struct sigaction action{};
  action.sa_handler = request_stop;  // no SA_RESTART: recv returns EINTR
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  int fd = qmdbgview::bind_viewer_socket(o.socket_path, error);
  if (fd < 0) {
    std::fprintf(stderr, "qmdbgview: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "qmdbgview: listening on %s\n", o.socket_path.c_str());
  std::fflush(stderr);

  static char buffer[64 * 1024];
  long shown = 0;
  while (!stop_requested && (o.count == 0 || shown < o.count)) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "qmdbgview: recv: %s\n", std::strerror(errno));
      break;
    }
    std::string_view record(buffer, static_cast<size_t>(n));
    if (o.pid && record_pid(record) != o.pid) continue;
    show(record, o.show_time);
    ++shown;
  }
  close(fd);
  unlink(o.socket_path.c_str());
  return 0;
}
