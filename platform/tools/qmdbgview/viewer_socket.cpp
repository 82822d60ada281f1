/*
 * Picks the path of the viewer's Unix datagram socket and binds it there, replacing a stale socket
 * file but not one in use. Binding checks the path first, then probes any socket file found there
 * by connecting to it, and removes the file before binding its own. The caller owns the returned
 * descriptor and the file left on disk.
 */
#include "viewer_socket.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace qmdbgview {
namespace {

constexpr int receive_buffer_bytes = 4 * 1024 * 1024;

// The terminator must fit too, so with Linux's 108-byte sun_path the longest path is 107 bytes.
bool make_address(const std::string &path, sockaddr_un &address) {
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a live socket answers at address (a datagram connect succeeds
// only while someone has it bound).
bool someone_listens(const sockaddr_un &address) {
  int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  // Connecting a datagram socket only sets its peer, so the probe sends the viewer nothing.
  bool live = connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  close(probe);
  return live;
}

}  // namespace

std::string default_socket_path() {
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/qmdbgview.sock";
  return "/tmp/qmdbgview-" + std::to_string(getuid()) + ".sock";
}

int bind_viewer_socket(const std::string &path, std::string &error) {
  sockaddr_un address;
  if (!make_address(path, address)) {
    error = "socket path too long or empty: " + path;
    return -1;
  }
  struct stat st;
  // lstat doesn't follow links, so a symbolic link counts as something other than a socket and is
  // left alone.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = path + " exists and is not a socket";
      return -1;
    }
    if (someone_listens(address)) {
      error = "another viewer is listening on " + path;
      return -1;
    }
    // bind fails with EADDRINUSE while the path exists, even if nobody holds the socket.
    unlink(path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes, sizeof receive_buffer_bytes);
  // Writers of this user only: the socket file gets no permission for others.
  mode_t old_mask = umask(0077);
  int bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  // Kept for the message, since the calls in between may change errno.
  int bind_errno = errno;
  umask(old_mask);
  if (bound != 0) {
    error = "bind " + path + ": " + std::strerror(bind_errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace qmdbgview
