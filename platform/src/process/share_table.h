// Share modes between the open handles of this process. Each open file
// handle that reads, writes or deletes holds a lease on its file (device and
// inode); an open that its share mode, or the share modes of the leases
// already held, do not allow is a sharing violation.
#pragma once
#include <windows.h>

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <optional>

namespace qm::process {

struct file_identity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const file_identity &) const = default;
};

// The data access classes that sharing is about, from an access mask
// (generic rights included).
DWORD shared_access_classes(DWORD desired_access);

class share_lease {
 public:
  share_lease() = default;
  share_lease(file_identity id, uint64_t serial) : id_(id), serial_(serial), held_(true) {}
  share_lease(share_lease &&other) noexcept { *this = std::move(other); }
  share_lease &operator=(share_lease &&other) noexcept;
  ~share_lease() { release(); }

 private:
  void release();
  file_identity id_{};
  uint64_t serial_ = 0;
  bool held_ = false;
};

// A lease for an open with this access and share mode, or nullopt for a
// sharing violation. Opens without data access hold no lease.
std::optional<share_lease> acquire_share(file_identity id, DWORD desired_access, DWORD share_mode);

// Whether every open handle of the file allows deletion.
bool deletion_shared(file_identity id);

}  // namespace qm::process
