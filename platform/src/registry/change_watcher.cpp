#include "registry/change_watcher.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "registry/hive.h"

namespace qm::registry {

namespace {

struct watched_folder {
  int wd;
  std::string folder;
};

void watch_loop(int fd, std::vector<watched_folder> folders) {
  alignas(inotify_event) char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (char *p = buf; p < buf + n;) {
      auto *ev = reinterpret_cast<inotify_event *>(p);
      p += sizeof(inotify_event) + ev->len;
      if (!ev->len) continue;
      for (const auto &w : folders)
        if (w.wd == ev->wd)
          if (hive *h = hive_by_file(w.folder, ev->name)) h->file_changed();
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
    constexpr uint32_t events = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM;
    std::vector<watched_folder> folders;
    int wd = inotify_add_watch(fd, registry_root().c_str(), events);
    if (wd < 0) {
      ::close(fd);
      return false;
    }
    folders.push_back({wd, registry_root()});
    // The machine root is not made for a watch (a user may not make it); one
    // that does not exist yet holds no keys to watch.
    if (machine_registry_root() != registry_root()) {
      wd = inotify_add_watch(fd, machine_registry_root().c_str(), events);
      if (wd >= 0) folders.push_back({wd, machine_registry_root()});
    }
    std::thread(watch_loop, fd, std::move(folders)).detach();
    return true;
  }();
  return started;
}

}  // namespace qm::registry
