/*
 * Maps tokens to marshalled packets under one mutex. Each entry owns a reference to its packet
 * until it is taken or released, and the marshalling flags decide whether taking it removes the
 * entry. Packets are released after the mutex is dropped, so code run by a release can use the
 * table again.
 */
#include "com/marshal_table.h"

#include <mutex>
#include <unordered_map>

namespace qm::com {

namespace {

struct entry {
  IUnknown *packet;
  DWORD flags;
};

struct table {
  std::mutex mu;
  std::unordered_map<std::uint64_t, entry> entries;
  // Counts up from 1, so token 0 is not handed out at the start.
  std::uint64_t next = 1;
};

table &marshalled() {
  static table *t = new table;
  return *t;
}

bool for_one_use(DWORD flags) { return (flags & (MSHLFLAGS_TABLESTRONG | MSHLFLAGS_TABLEWEAK)) == 0; }

}  // namespace

std::uint64_t add_marshalled(IUnknown *packet, DWORD mshlflags) {
  table &t = marshalled();
  std::lock_guard<std::mutex> lock(t.mu);
  const std::uint64_t token = t.next++;
  t.entries.emplace(token, entry{packet, mshlflags});
  return token;
}

IUnknown *take_marshalled(std::uint64_t token) {
  table &t = marshalled();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(token);
  if (it == t.entries.end()) return nullptr;
  IUnknown *packet = it->second.packet;
  // Either way the caller owns one reference: the entry's own when it is removed, or a new one
  // when it stays.
  if (for_one_use(it->second.flags)) t.entries.erase(it);
  else packet->AddRef();
  return packet;
}

bool release_marshalled(std::uint64_t token) {
  IUnknown *packet = nullptr;
  {
    table &t = marshalled();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.entries.find(token);
    if (it == t.entries.end()) return false;
    packet = it->second.packet;
    t.entries.erase(it);
  }
  packet->Release();
  return true;
}

// Unlike release_marshalled, leaves table-marshalled entries in place.
void release_marshalled_once(std::uint64_t token) {
  IUnknown *packet = nullptr;
  {
    table &t = marshalled();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.entries.find(token);
    if (it == t.entries.end() || !for_one_use(it->second.flags)) return;
    packet = it->second.packet;
    t.entries.erase(it);
  }
  packet->Release();
}

}  // namespace qm::com
