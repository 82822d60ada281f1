/*
 * Keeps one process-wide table of the opens on each file, with their access classes and share
 * modes. acquire_share checks a new open against the entries already there and adds its own in the
 * same locked step, so two racing opens cannot both pass. The lease it returns carries the entry's
 * serial, and releasing the lease removes that entry.
 */
#include "process/share_table.h"

#include <map>
#include <mutex>
#include <vector>

namespace qm::process {
namespace {

constexpr DWORD file_execute = 0x0020;
constexpr DWORD read_class = FILE_READ_DATA | file_execute;
constexpr DWORD write_class = FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD delete_class = DELETE;

struct open_entry {
  uint64_t serial;
  DWORD access;  // classes
  DWORD share;
};

struct table {
  std::mutex lock;
  std::map<file_identity, std::vector<open_entry>> opens;
  uint64_t last_serial = 0;
};

// Never destroyed: handles may still be closed by static destructors of
// other modules at process end.
table &the_table() {
  static table *t = new table;
  return *t;
}

// Each class present in access needs its matching share bit; classes that are absent ask for
// nothing.
bool allows(DWORD access, DWORD share) {
  return (!(access & read_class) || (share & FILE_SHARE_READ)) &&
         (!(access & write_class) || (share & FILE_SHARE_WRITE)) &&
         (!(access & delete_class) || (share & FILE_SHARE_DELETE));
}

}  // namespace

DWORD shared_access_classes(DWORD desired) {
  DWORD access = desired;
  // MAXIMUM_ALLOWED counts as reading and writing but not as deleting.
  if (desired & (GENERIC_READ | MAXIMUM_ALLOWED)) access |= FILE_READ_DATA;
  if (desired & (GENERIC_WRITE | MAXIMUM_ALLOWED)) access |= FILE_WRITE_DATA | FILE_APPEND_DATA;
  if (desired & GENERIC_EXECUTE) access |= file_execute;
  if (desired & GENERIC_ALL) access |= read_class | write_class | delete_class;
  return access & (read_class | write_class | delete_class);
}

share_lease &share_lease::operator=(share_lease &&other) noexcept {
  if (this != &other) {
    // Gives up the lease held so far before its id and serial are overwritten, since they are the
    // only way to find its entry.
    release();
    id_ = other.id_;
    serial_ = other.serial_;
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

void share_lease::release() {
  if (!held_) return;
  held_ = false;
  table &t = the_table();
  std::lock_guard guard(t.lock);
  auto it = t.opens.find(id_);
  if (it == t.opens.end()) return;
  // Matches by serial, because two opens of one file can have equal access and share modes.
  std::erase_if(it->second, [&](const open_entry &e) { return e.serial == serial_; });
  if (it->second.empty()) t.opens.erase(it);
}

std::optional<share_lease> acquire_share(file_identity id, DWORD desired_access, DWORD share_mode) {
  DWORD access = shared_access_classes(desired_access);
  if (!access) return share_lease{};
  table &t = the_table();
  std::lock_guard guard(t.lock);
  auto &entries = t.opens[id];
  for (const open_entry &e : entries) {
    // Sharing is checked both ways: a reader that shares only reading is refused while a writer is
    // open, even if that writer shares everything.
    if (!allows(access, e.share) || !allows(e.access, share_mode)) return std::nullopt;
  }
  uint64_t serial = ++t.last_serial;
  entries.push_back({serial, access, share_mode});
  return share_lease{id, serial};
}

bool deletion_shared(file_identity id) {
  table &t = the_table();
  std::lock_guard guard(t.lock);
  auto it = t.opens.find(id);
  if (it == t.opens.end()) return true;
  for (const open_entry &e : it->second)
    if (!(e.share & FILE_SHARE_DELETE)) return false;
  return true;
}

}  // namespace qm::process
