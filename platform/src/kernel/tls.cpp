// Thread-local storage slots. Each thread's values live in a block made on
// its first TlsSetValue; until then every value reads as null. Freeing (and
// allocating) a slot clears it in every thread, as on Windows. Values are
// relaxed atomics only so that a clear from TlsFree never races a thread's
// own reads; the fast path is a plain load.
#include <bitset>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/thread.h"

namespace qm::kernel {

constexpr DWORD tls_slot_count = 1088;  // 64 + 1024 expansion slots, as Windows

struct tls_block {
  std::atomic<void *> values[tls_slot_count] = {};
  tls_block *prev = nullptr;
  tls_block *next = nullptr;
};

namespace {
thread_local tls_block *tl_block = nullptr;

struct tls_registry {
  std::mutex lock;
  std::bitset<tls_slot_count> used;
  tls_block *blocks = nullptr;  // every live thread's

  void clear_everywhere(DWORD index) {
    for (tls_block *b = blocks; b; b = b->next) b->values[index].store(nullptr, std::memory_order_relaxed);
  }
};
tls_registry &registry() {
  static auto *r = new tls_registry;
  return *r;
}

tls_block &own_block() {
  if (!tl_block) {
    thread_record &record = current_thread();
    auto *b = new tls_block;
    tls_registry &r = registry();
    std::lock_guard guard(r.lock);
    b->next = r.blocks;
    if (r.blocks) r.blocks->prev = b;
    r.blocks = b;
    record.tls = b;
    tl_block = b;
  }
  return *tl_block;
}
}  // namespace

void release_tls_block(thread_record &record) {
  tls_block *b = record.tls;
  if (!b) return;
  {
    tls_registry &r = registry();
    std::lock_guard guard(r.lock);
    (b->prev ? b->prev->next : r.blocks) = b->next;
    if (b->next) b->next->prev = b->prev;
  }
  record.tls = nullptr;
  tl_block = nullptr;
  delete b;
}

}  // namespace qm::kernel

using namespace qm::kernel;

QM_API DWORD WINAPI TlsAlloc(void) {
  qm::api_entry();
  return qm::win32_guard<DWORD>(TLS_OUT_OF_INDEXES, [&]() -> DWORD {
    tls_registry &r = registry();
    std::lock_guard guard(r.lock);
    for (DWORD i = 0; i < tls_slot_count; ++i) {
      if (!r.used[i]) {
        r.used[i] = true;
        r.clear_everywhere(i);
        return i;
      }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
  });
}

QM_API BOOL WINAPI TlsFree(DWORD dwTlsIndex) {
  qm::api_entry();
  tls_registry &r = registry();
  std::lock_guard guard(r.lock);
  if (dwTlsIndex >= tls_slot_count || !r.used[dwTlsIndex]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  r.used[dwTlsIndex] = false;
  r.clear_everywhere(dwTlsIndex);
  return TRUE;
}

QM_API LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex) {
  qm::api_entry();
  if (dwTlsIndex >= tls_slot_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return tl_block ? tl_block->values[dwTlsIndex].load(std::memory_order_relaxed) : nullptr;
}

QM_API BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    if (dwTlsIndex >= tls_slot_count) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!lpTlsValue && !tl_block) return TRUE;
    own_block().values[dwTlsIndex].store(lpTlsValue, std::memory_order_relaxed);
    return TRUE;
  });
}
