#include "registry/hive.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

#include "registry/reg_text.h"
#include "registry/text_codec.h"
#include "text/utf.h"

namespace qm::registry {

namespace {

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

// Opens an existing or new file to read or write without ever blocking:
// a FIFO or a device in its place is refused before it is opened, and if one
// is swapped in after that look, O_NONBLOCK keeps the open from stalling and
// fstat refuses it. A missing file is ERROR_FILE_NOT_FOUND.
LSTATUS open_regular(const std::string &path, int flags, mode_t mode, unique_fd &out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return ERROR_NOT_REGISTRY_FILE;
  out.reset(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (out.get() < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : error_from_errno(errno);
  if (::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    out.reset();
    return ERROR_NOT_REGISTRY_FILE;
  }
  return ERROR_SUCCESS;
}

// The exclusive lock every writing process takes on the hive's lock file.
// It is private to the user: whoever can open it can hold every writer off.
class writer_lock {
 public:
  LSTATUS open(const std::string &path) { return open_regular(path, O_RDWR | O_CREAT, 0600, fd_); }
  // Waits for the other writers; the caller holds no other lock meanwhile.
  LSTATUS acquire() {
    while (::flock(fd_.get(), LOCK_EX) != 0)
      if (errno != EINTR) return error_from_errno(errno);
    return ERROR_SUCCESS;
  }
  void release() { ::flock(fd_.get(), LOCK_UN); }  // closing the file releases it too

 private:
  unique_fd fd_;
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

// What one look at the hive file found: the open file, no file (an empty
// hive), or why it cannot be read.
struct hive::file_snapshot {
  LSTATUS status = ERROR_SUCCESS;
  file_identity identity;  // identity.exists is false when there is no file
  unique_fd fd;
};

namespace {

// The directory listing's owner.
struct directory_closer {
  void operator()(DIR *d) const { ::closedir(d); }
};
using directory_stream = std::unique_ptr<DIR, directory_closer>;

}  // namespace

hive::file_identity hive::identity_of(const struct stat &st) {
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

hive::hive(std::u16string long_name, std::string directory, std::string file_name, mode_t file_mode,
           mode_t folder_mode)
    : directory_(std::move(directory)),
      file_name_(std::move(file_name)),
      path_(directory_ + "/" + file_name_),
      lock_path_(directory_ + "/." + file_name_ + ".lock"),
      file_mode_(file_mode),
      folder_mode_(folder_mode) {
  root_.name = std::move(long_name);
}

hive::file_snapshot hive::open_file(const std::string &path) {
  file_snapshot file;
  file.status = open_regular(path, O_RDONLY, 0, file.fd);
  struct stat st {};
  if (file.status == ERROR_FILE_NOT_FOUND) {
    file.status = ERROR_SUCCESS;
  } else if (file.status == ERROR_SUCCESS) {
    if (::fstat(file.fd.get(), &st) == 0) file.identity = identity_of(st);
    else file.status = error_from_errno(errno);
  }
  return file;
}

// True when the file taken before the writers' lock is still the hive's file.
bool hive::still_current(const file_snapshot &file) const {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return errno == ENOENT && !file.identity.exists;
  return S_ISREG(st.st_mode) && identity_of(st) == file.identity;
}

LSTATUS hive::refresh_locked() {
  struct stat st {};
  if (status_ == ERROR_SUCCESS) {
    bool unchanged = ::stat(path_.c_str(), &st) == 0
                         ? S_ISREG(st.st_mode) && identity_of(st) == cached_
                         : errno == ENOENT && !cached_.exists;
    if (unchanged) return ERROR_SUCCESS;
  }
  file_snapshot file = open_file(path_);
  return adopt_locked(file);
}

LSTATUS hive::adopt_locked(file_snapshot &file) {
  // Unreadable is not empty: the copy answers no one until the file reads again.
  if (file.status != ERROR_SUCCESS) return status_ = file.status;
  if (status_ == ERROR_SUCCESS && file.identity == cached_) return ERROR_SUCCESS;
  key_node fresh;
  fresh.name = root_.name;
  if (file.identity.exists) {
    std::string text;
    if (!read_all(file.fd.get(), text)) return status_ = error_from_errno(errno);
    for (const refused_section &r : parse_hive(text, fresh))
      problems_.push_back("qmwin registry: " + path_ + " line " + std::to_string(r.line) + ": " + r.reason +
                          "; that section is not loaded and stays in the file as it is");
  }
  root_ = std::move(fresh);
  cached_ = file.identity;
  pinned_fd_ = std::move(file.fd);
  return status_ = ERROR_SUCCESS;
}

// Under the writers' lock no other writer is between its temporary file and
// the rename: every temporary file of this hive left in the folder is one a
// writer that died left behind.
void hive::remove_stale_temporaries_locked() {
  directory_stream folder(::opendir(directory_.c_str()));
  if (!folder) return;
  std::string prefix = "." + file_name_ + ".";
  constexpr std::string_view suffix = ".tmp";
  while (const dirent *entry = ::readdir(folder.get())) {
    std::string_view name = entry->d_name;
    if (name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
        name.substr(name.size() - suffix.size()) == suffix)
      ::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
  }
}

LSTATUS hive::store_locked() {
  remove_stale_temporaries_locked();
  // A name no other process can hold: mkostemps picks a random suffix and
  // creates the file exclusively (so it never opens what is already there).
  std::string temp = directory_ + "/." + file_name_ + ".XXXXXX.tmp";
  unique_fd fd(::mkostemps(temp.data(), 4, O_CLOEXEC));
  if (fd.get() < 0) return error_from_errno(errno);
  std::string text = format_hive(root_);
  struct stat st {};
  if (::fchmod(fd.get(), file_mode_) != 0 || !write_all(fd.get(), text) || ::fdatasync(fd.get()) != 0 ||
      ::fstat(fd.get(), &st) != 0 || ::rename(temp.c_str(), path_.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return error_from_errno(err);
  }
  cached_ = identity_of(st);
  pinned_fd_ = std::move(fd);
  return ERROR_SUCCESS;
}

void hive::report_problems() {
  std::vector<std::string> problems;
  {
    std::lock_guard lock(mutex_);
    problems.swap(problems_);
  }
  for (const auto &p : problems) OutputDebugStringW(reinterpret_cast<LPCWSTR>(qm::text::utf8_to_utf16(p).c_str()));
}

LSTATUS hive::read(const std::function<LSTATUS(const key_node &root)> &f) {
  LSTATUS result;
  {
    std::lock_guard lock(mutex_);
    result = refresh_locked();
    if (result == ERROR_SUCCESS) result = f(root_);
  }
  report_problems();
  return result;
}

LSTATUS hive::write(const std::function<LSTATUS(key_node &root, bool &changed)> &f) {
  if (!ensure_folder_exists(directory_, folder_mode_)) return error_from_errno(errno);
  // A folder that no one may write is read-only for root too (who would
  // bypass its mode): an administrator's way to freeze a registry.
  if (struct stat st {}; ::stat(directory_.c_str(), &st) == 0 && !(st.st_mode & 0222)) return ERROR_ACCESS_DENIED;
  writer_lock lock;
  if (LSTATUS status = lock.open(lock_path_); status != ERROR_SUCCESS) return status;
  // The hive file is opened before the lock is taken and used only if it is
  // still the hive's file once the lock is held: nothing is opened while
  // every other writer waits.
  file_snapshot file;
  for (;;) {
    file = open_file(path_);
    if (file.status != ERROR_SUCCESS) break;
    if (LSTATUS status = lock.acquire(); status != ERROR_SUCCESS) return status;
    if (still_current(file)) break;
    lock.release();
  }
  std::vector<arming> fired;
  LSTATUS result;
  {
    std::lock_guard guard(mutex_);
    result = adopt_locked(file);
    if (result == ERROR_SUCCESS) {
      bool changed = false;
      result = f(root_, changed);
      if (result == ERROR_SUCCESS && changed) {
        result = store_locked();
        // A failed store leaves the copy ahead of the file: read it again.
        if (result != ERROR_SUCCESS) cached_ = {.exists = true, .dev = 0, .ino = 0, .size = -1, .mtime_ns = 0};
      }
      check_armings_locked(fired);
    }
  }
  signal(fired);
  report_problems();
  return result;
}

LSTATUS hive::flush() {
  std::lock_guard lock(mutex_);
  if (pinned_fd_.get() >= 0 && ::fsync(pinned_fd_.get()) != 0) return error_from_errno(errno);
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
  if (LSTATUS status = refresh_locked(); status != ERROR_SUCCESS) return status;
  a.fingerprint = fingerprint_locked(a);
  if (!a.fingerprint && !a.may_be_missing) return ERROR_KEY_DELETED;
  armings_.push_back(std::move(a));
  return ERROR_SUCCESS;
}

void hive::check_armings_locked(std::vector<arming> &fired) {
  for (auto it = armings_.begin(); it != armings_.end();) {
    // Its twin in the other hive fired: it ends too.
    if (it->once && it->once->load()) {
      it = armings_.erase(it);
      continue;
    }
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
    if (refresh_locked() == ERROR_SUCCESS) check_armings_locked(fired);
  }
  signal(fired);
  report_problems();
}

void hive::signal(std::vector<arming> &fired) {
  for (auto &a : fired) {
    if (a.once && a.once->exchange(true)) continue;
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
