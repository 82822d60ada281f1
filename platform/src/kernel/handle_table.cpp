// The process's handle table. A handle value packs a slot index and that
// slot's generation: (generation << 22) | ((index + 1) << 2). Values are
// multiples of four below 2^32, so never 0, never a pseudo handle, and fit
// the 32 significant bits Windows promises. A closed slot is reused only
// once enough slots wait in the free queue, and with its generation bumped,
// so a stale handle fails with ERROR_INVALID_HANDLE instead of silently
// reaching a newer object.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "kernel/object.h"

namespace qm::kernel {

namespace {
constexpr std::uint32_t max_slots = (1u << 20) - 1;
constexpr std::uint32_t generation_mask = (1u << 10) - 1;
constexpr std::size_t reuse_after = 256;  // free slots kept before any is reused

struct slot {
  std::shared_ptr<object> obj;
  std::uint32_t generation = 0;
};

struct handle_table {
  std::mutex lock;
  std::vector<slot> slots;
  std::deque<std::uint32_t> free_slots;
};

// Never destroyed: handles stay valid while the process exits.
handle_table &table() {
  static handle_table *t = new handle_table;
  return *t;
}

HANDLE encode(std::uint32_t index, std::uint32_t generation) {
  auto v = (static_cast<std::uintptr_t>(generation & generation_mask) << 22) |
           (static_cast<std::uintptr_t>(index + 1) << 2);
  return reinterpret_cast<HANDLE>(v);
}

bool decode(HANDLE h, std::uint32_t &index, std::uint32_t &generation) {
  auto v = reinterpret_cast<std::uintptr_t>(h);
  if (v == 0 || v > 0xFFFFFFFFu || (v & 3)) return false;
  std::uint32_t packed = static_cast<std::uint32_t>((v >> 2) & max_slots);
  if (packed == 0) return false;
  index = packed - 1;
  generation = static_cast<std::uint32_t>(v >> 22);
  return true;
}
}  // namespace

HANDLE insert_handle(std::shared_ptr<object> obj) {
  handle_table &t = table();
  std::lock_guard guard(t.lock);
  std::uint32_t index;
  if (t.free_slots.size() > reuse_after || (t.slots.size() >= max_slots && !t.free_slots.empty())) {
    index = t.free_slots.front();
    t.free_slots.pop_front();
  } else if (t.slots.size() < max_slots) {
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.emplace_back();
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  slot &s = t.slots[index];
  s.obj = std::move(obj);
  return encode(index, s.generation);
}

std::shared_ptr<object> lookup_handle(HANDLE h) {
  std::uint32_t index, generation;
  if (!decode(h, index, generation)) return nullptr;
  handle_table &t = table();
  std::lock_guard guard(t.lock);
  if (index >= t.slots.size()) return nullptr;
  const slot &s = t.slots[index];
  if (!s.obj || (s.generation & generation_mask) != generation) return nullptr;
  return s.obj;
}

bool close_handle(HANDLE h) {
  std::uint32_t index, generation;
  if (!decode(h, index, generation)) return false;
  std::shared_ptr<object> dropped;  // released after unlocking: its destructor may use the table
  handle_table &t = table();
  std::lock_guard guard(t.lock);
  if (index >= t.slots.size()) return false;
  slot &s = t.slots[index];
  if (!s.obj || (s.generation & generation_mask) != generation) return false;
  dropped = std::move(s.obj);
  ++s.generation;
  t.free_slots.push_back(index);
  return true;
}

}  // namespace qm::kernel
