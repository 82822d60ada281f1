#include "registry/hive.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string_view>

#include "registry/reg_text.h"
#include "registry/text_codec.h"

namespace qm::registry {

namespace {

// A file descriptor closed when it goes out of scope.
class unique_fd {
 public:
  explicit unique_fd(int fd = -1) : fd_(fd) {}
  ~unique_fd() { reset(); }
  unique_fd(const unique_fd &) = delete;
  unique_fd &operator=(const unique_fd &) = delete;
  int get() const { return fd_; }
  int release() { int fd = fd_; fd_ = -1; return fd; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

LSTATUS error_from_errno(int err) {
  switch (err) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

bool read_all(int fd, std::string &out) {
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, size_t(n));
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

// The exclusive lock every writing process takes on the hive's lock file.
class hive_file_lock {
 public:
  explicit hive_file_lock(const std::string &path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_.get() < 0) { error_ = errno; return; }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) { error_ = errno; fd_.reset(); return; }
    }
  }
  int error() const { return error_; }  // 0 when held; closing the file releases it

 private:
  unique_fd fd_;
  int error_ = 0;
};

void fold_into(std::string &s, std::u16string_view text) {
  std::u16string f = fold(text);
  s.append(reinterpret_cast<const char *>(f.data()), f.size() * 2);
  s += '\0';
}

// The subkey names a REG_NOTIFY_CHANGE_NAME arming watches.
void describe_names(const key_node &key, bool subtree, std::string &s) {
  for (const auto &[folded, sub] : key.subkeys) {
    fold_into(s, folded);
    if (subtree) {
      s += '{';
      describe_names(*sub, true, s);
      s += '}';
    }
  }
}

// The values a REG_NOTIFY_CHANGE_LAST_SET arming watches; a key without
// values adds nothing, so creating an empty subkey is no value change.
void describe_values(const key_node &key, bool subtree, std::string &s) {
  if (key.last_write || !key.values.empty()) {
    s.append(reinterpret_cast<const char *>(&key.last_write), sizeof key.last_write);
    for (const auto &v : key.values) {
      fold_into(s, v.name);
      s.append(reinterpret_cast<const char *>(&v.type), sizeof v.type);
      uint64_t size = v.data.size();
      s.append(reinterpret_cast<const char *>(&size), sizeof size);
      s.append(reinterpret_cast<const char *>(v.data.data()), v.data.size());
    }
  }
  if (!subtree) return;
  for (const auto &[folded, sub] : key.subkeys) {
    std::string inner;
    describe_values(*sub, true, inner);
    if (inner.empty()) continue;
    s += '{';
    fold_into(s, folded);
    s += inner;
    s += '}';
  }
}

}  // namespace

hive::hive(std::u16string long_name, std::string directory, std::string file_name)
    : directory_(std::move(directory)),
      file_name_(std::move(file_name)),
      path_(directory_ + "/" + file_name_),
      lock_path_(directory_ + "/." + file_name_ + ".lock") {
  root_.name = std::move(long_name);
}

bool hive::refresh_locked() {
  struct stat st {};
  file_identity now;
  if (::stat(path_.c_str(), &st) == 0) {
    now = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  if (now == cached_) return false;
  key_node fresh;
  fresh.name = root_.name;
  unique_fd fd;
  if (now.exists) {
    fd.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && read_all(fd.get(), text)) {
      now = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
      parse_hive(text, fresh);
    } else {
      // Gone between stat and open: an empty hive until it is back.
      now = {};
      fd.reset();
    }
  }
  root_ = std::move(fresh);
  cached_ = now;
  if (pinned_fd_ >= 0) ::close(pinned_fd_);
  pinned_fd_ = fd.release();
  return true;
}

LSTATUS hive::store_locked() {
  static std::atomic<unsigned> counter{0};
  std::string temp = directory_ + "/." + file_name_ + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1)) + ".tmp";
  unique_fd fd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return error_from_errno(errno);
  std::string text = format_hive(root_);
  struct stat st {};
  if (!write_all(fd.get(), text) || ::fdatasync(fd.get()) != 0 || ::fstat(fd.get(), &st) != 0 ||
      ::rename(temp.c_str(), path_.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return error_from_errno(err);
  }
  cached_ = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  if (pinned_fd_ >= 0) ::close(pinned_fd_);
  pinned_fd_ = fd.release();
  return ERROR_SUCCESS;
}

LSTATUS hive::read(const std::function<LSTATUS(const key_node &root)> &f) {
  std::lock_guard lock(mutex_);
  refresh_locked();
  return f(root_);
}

LSTATUS hive::write(const std::function<LSTATUS(key_node &root, bool &changed)> &f) {
  std::vector<arming> fired;
  LSTATUS result;
  {
    std::lock_guard lock(mutex_);
    if (!ensure_root_exists()) return error_from_errno(errno);
    hive_file_lock file_lock(lock_path_);
    if (file_lock.error()) return error_from_errno(file_lock.error());
    refresh_locked();
    bool changed = false;
    result = f(root_, changed);
    if (result == ERROR_SUCCESS && changed) {
      result = store_locked();
      // A failed store leaves the copy ahead of the file: read it again.
      if (result != ERROR_SUCCESS) cached_ = {.exists = true, .dev = 0, .ino = 0, .size = -1, .mtime_ns = 0};
    }
    check_armings_locked(fired);
  }
  signal(fired);
  return result;
}

LSTATUS hive::flush() {
  std::lock_guard lock(mutex_);
  if (pinned_fd_ >= 0 && ::fsync(pinned_fd_) != 0) return error_from_errno(errno);
  unique_fd dir(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return ERROR_SUCCESS;
}

uint64_t hive::fingerprint_locked(const arming &a) const {
  const key_node *key = find_key(root_, a.path);
  if (!key) return 0;
  std::string s = "N";
  if (a.filter & REG_NOTIFY_CHANGE_NAME) describe_names(*key, a.subtree, s);
  s += "V";
  if (a.filter & REG_NOTIFY_CHANGE_LAST_SET) describe_values(*key, a.subtree, s);
  uint64_t h = std::hash<std::string>{}(s);
  return h ? h : 1;
}

LSTATUS hive::arm(arming a) {
  std::lock_guard lock(mutex_);
  refresh_locked();
  a.fingerprint = fingerprint_locked(a);
  if (!a.fingerprint) return ERROR_KEY_DELETED;
  armings_.push_back(std::move(a));
  return ERROR_SUCCESS;
}

void hive::check_armings_locked(std::vector<arming> &fired) {
  for (auto it = armings_.begin(); it != armings_.end();) {
    uint64_t now = fingerprint_locked(*it);
    // A deleted key's notification stays pending until its handle closes.
    if (now && now != it->fingerprint) {
      fired.push_back(std::move(*it));
      it = armings_.erase(it);
    } else {
      ++it;
    }
  }
}

void hive::disarm_owner(const void *owner) {
  std::vector<arming> fired;
  {
    std::lock_guard lock(mutex_);
    for (auto it = armings_.begin(); it != armings_.end();) {
      if (it->owner == owner) {
        fired.push_back(std::move(*it));
        it = armings_.erase(it);
      } else {
        ++it;
      }
    }
  }
  signal(fired);
}

void hive::file_changed() {
  std::vector<arming> fired;
  {
    std::lock_guard lock(mutex_);
    refresh_locked();
    check_armings_locked(fired);
  }
  signal(fired);
}

void hive::signal(std::vector<arming> &fired) {
  for (auto &a : fired) {
    if (a.waiter) {
      std::lock_guard lock(a.waiter->mutex);
      a.waiter->fired = true;
      a.waiter->done.notify_all();
    } else {
      SetEvent(a.event);
    }
  }
}

}  // namespace qm::registry
