// One hive: its file under the registry root, the process's cached copy of
// it, and the change notifications armed on its keys.
//
// A reader re-parses the file whenever it was replaced since the copy was
// taken. A writer takes the hive's lock file (flock) for the whole
// read-modify-write, writes a new file and renames it over the old one, so
// readers in any process see either the old or the new hive, never half.
// Nothing here blocks on the files themselves: they are opened without
// blocking, only regular files are read, and none is opened while the
// writers' lock is held. A file that cannot be read answers an error to
// readers and writers alike; it is never taken for an empty hive.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "registry/key_tree.h"
#include "registry/unique_fd.h"

namespace qm::registry {

// A synchronous RegNotifyChangeKeyValue waits on one of these.
struct notify_waiter {
  std::mutex mutex;
  std::condition_variable done;
  bool fired = false;
};

struct arming {
  const void *owner;  // the key handle's object; null for a predefined key
  key_path path;
  DWORD filter;
  bool subtree;
  HANDLE event;  // asynchronous: signalled once
  std::shared_ptr<notify_waiter> waiter;  // synchronous
  uint64_t fingerprint = 0;
  // A key of the merged HKEY_CLASSES_ROOT arms in both hives; the key may be
  // missing from one of them, and the first of the two to fire ends both.
  bool may_be_missing = false;
  std::shared_ptr<std::atomic<bool>> once;
};

class hive {
 public:
  // file_mode: the permissions every new version of the file gets;
  // folder_mode: those of the folders it makes for it (0: as the umask says).
  hive(std::u16string long_name, std::string directory, std::string file_name, mode_t file_mode,
       mode_t folder_mode);
  hive(const hive &) = delete;
  hive &operator=(const hive &) = delete;

  const std::u16string &long_name() const { return root_.name; }
  const std::string &file_name() const { return file_name_; }
  const std::string &directory() const { return directory_; }

  // Runs f on an up-to-date copy of the hive, under the hive's mutex; the
  // file's error instead when it cannot be read.
  LSTATUS read(const std::function<LSTATUS(const key_node &root)> &f);
  // Runs f on an up-to-date copy under the cross-process lock; when f sets
  // changed, the hive is written back before the lock is released. Nothing
  // is written when the file cannot be read.
  LSTATUS write(const std::function<LSTATUS(key_node &root, bool &changed)> &f);
  // Forces the hive file and its directory entry to disk.
  LSTATUS flush();

  // Arms a notification; it fires at the first change that alters what the
  // filter watches (checked after every write of this process and at every
  // file change the watcher reports).
  LSTATUS arm(arming a);
  // Ends the armings of a closing key handle: their events are signalled.
  void disarm_owner(const void *owner);
  // The hive file changed on disk (another process, or an editor).
  void file_changed();

 private:
  struct file_identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    bool operator==(const file_identity &) const = default;
  };
  struct file_snapshot;

  static file_identity identity_of(const struct stat &st);
  static file_snapshot open_file(const std::string &path);
  bool still_current(const file_snapshot &file) const;
  LSTATUS refresh_locked();
  LSTATUS adopt_locked(file_snapshot &file);
  LSTATUS store_locked();
  void remove_stale_temporaries_locked();
  void report_problems();
  void check_armings_locked(std::vector<arming> &fired);
  uint64_t fingerprint_locked(const arming &a) const;
  static void signal(std::vector<arming> &fired);

  std::string directory_;
  std::string file_name_;
  std::string path_;
  std::string lock_path_;
  mode_t file_mode_;
  mode_t folder_mode_;

  std::mutex mutex_;
  key_node root_;
  file_identity cached_;
  // ERROR_SUCCESS while root_ is the file's content; else why it cannot be read.
  LSTATUS status_ = ERROR_SUCCESS;
  // The cached file stays open so that its inode number cannot be reused by
  // a later file while the copy is believed current.
  unique_fd pinned_fd_;
  std::vector<arming> armings_;
  // Sections the last parse refused, for the debugger output once no lock is held.
  std::vector<std::string> problems_;
};

// The user's registry root: $QM_REGISTRY_ROOT, else
// $XDG_CONFIG_HOME/qmwin/registry, else ~/.config/qmwin/registry.
const std::string &registry_root();
// The machine's: $QM_MACHINE_REGISTRY_ROOT, else $QM_REGISTRY_ROOT, else
// /var/lib/qmwin/registry.
const std::string &machine_registry_root();
// Creates a folder (and its parents) when missing; those it makes get mode
// (0: as the umask says).
bool ensure_folder_exists(const std::string &folder, mode_t mode);
// Creates the user's root when missing.
bool ensure_root_exists();

enum class hive_id { local_machine, current_user, users };
hive &get_hive(hive_id id);
// The hive whose file is this one of that folder, or null.
hive *hive_by_file(const std::string &folder, const std::string &file_name);

}  // namespace qm::registry
