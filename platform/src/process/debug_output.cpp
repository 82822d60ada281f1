// Debugger output (docs/debug-output.md). Each string becomes one record,
// "[pid] text\n", written to the file or socket named by QM_DEBUG_OUTPUT and
// sent to the per-user viewer socket when a viewer listens there. Nothing is
// cached, so a sink that appears, moves or goes is seen at the next string;
// neither an open nor a send ever blocks, and without a sink a string costs
// one lstat().
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "base/api_entry.h"
#include "text/utf.h"

namespace {

// Keeps a datagram well inside the default socket buffer.
constexpr size_t largest_record = 64 * 1024 - 1;

std::string record_for(std::string_view text) {
  // One line per string: a final line break is the record's own.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::string record = "[" + std::to_string(getpid()) + "] ";
  record.append(text.substr(0, largest_record - record.size() - 1));
  record += '\n';
  return record;
}

std::string viewer_socket_path() {
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/qmdbgview.sock";
  return "/tmp/qmdbgview-" + std::to_string(getuid()) + ".sock";
}

int sending_socket() {
  static const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd;
}

void send_to(const std::string &path, const std::string &record) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path || sending_socket() < 0) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // A full viewer queue drops the record rather than stall the writer.
  sendto(sending_socket(), record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
         reinterpret_cast<sockaddr *>(&address), sizeof address);
}

// Only a regular file takes records: the open does not wait (a FIFO
// without a reader would block it for ever, in DllMain as anywhere), and
// anything else that opens (a FIFO, a device) gets nothing.
void append_to_file(const std::string &path, const std::string &record) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // One write per record: records of concurrent writers never mix.
    ssize_t n = write(fd, record.data(), record.size());
    (void)n;
  }
  close(fd);
}

void emit(std::string_view text) {
  int saved_errno = errno;
  std::string record = record_for(text);
  std::string viewer = viewer_socket_path();

  const char *named = getenv("QM_DEBUG_OUTPUT");
  if (named && *named && viewer != named) {
    struct stat st;
    if (stat(named, &st) == 0 && S_ISSOCK(st.st_mode)) send_to(named, record);
    else append_to_file(named, record);
  }

  // Only a socket of this user: another user's socket in /tmp gets nothing.
  struct stat st;
  if (lstat(viewer.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid()) send_to(viewer, record);
  errno = saved_errno;
}

}  // namespace

QM_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  qm::api_entry();
  if (lpOutputString) emit(lpOutputString);
}

QM_API void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
  qm::api_entry();
  if (lpOutputString) emit(qm::text::utf16_to_utf8(lpOutputString));
}

QM_API BOOL WINAPI IsDebuggerPresent(void) {
  qm::api_entry();
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FALSE;
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return FALSE;
  buffer[n] = 0;
  const char *tracer = std::strstr(buffer, "TracerPid:");
  return tracer && atoi(tracer + std::strlen("TracerPid:")) != 0;
}
