#include "registry/change_watcher.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "registry/hive.h"

namespace qm::registry {

namespace {

void watch_loop(int fd) {
  alignas(inotify_event) char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (char *p = buf; p < buf + n;) {
      auto *ev = reinterpret_cast<inotify_event *>(p);
      p += sizeof(inotify_event) + ev->len;
      if (!ev->len) continue;
      if (hive *h = hive_by_file_name(ev->name)) h->file_changed();
    }
  }
}

}  // namespace

bool start_change_watcher() {
  static bool started = [] {
    if (!ensure_root_exists()) return false;
    int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) return false;
    // Writers rename a new file over the hive; editors may write in place.
    if (inotify_add_watch(fd, registry_root().c_str(),
                          IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM) < 0) {
      ::close(fd);
      return false;
    }
    std::thread(watch_loop, fd).detach();
    return true;
  }();
  return started;
}

}  // namespace qm::registry
