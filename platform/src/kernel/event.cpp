// Events, manual and auto reset. Named events are shared within the process.
#include <map>
#include <string>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/wait_engine.h"

namespace qm::kernel {
namespace {

// Implements the Win32 event calls on top of the wait engine. An exported function turns its
// handle into an event, which changes one flag under the engine lock and lets release_waiters
// offer the signal to threads already queued. Named events are found through a process-wide map
// with its own lock. The map holds weak references, so a name lasts only while a handle or a
// running operation keeps its event alive.
class event final : public waitable {
 public:
  event(bool manual_reset, bool signaled) : manual_reset_(manual_reset), signaled_(signaled) {}
  bool signaled_for(const waiter &) const override { return signaled_; }
  // Runs with the engine lock held, once a wait is satisfied. Clearing the flag here limits an
  // auto-reset event to one thread: with three threads queued, the first takes the signal and
  // release_waiters then finds signaled_for false for the other two.
  void consume(waiter &) override {
    if (!manual_reset_) signaled_ = false;
  }
  void set() {
    engine_lock lock;
    signaled_ = true;
    release_waiters(lock);
  }
  void reset() {
    engine_lock lock;
    signaled_ = false;
  }
  // Releases the threads waiting now (one for auto reset) and leaves it unsignalled.
  void pulse() {
    // One lock covers all the steps, so a wait that starts later cannot see the raised flag; with
    // nobody queued, the pulse leaves no trace.
    engine_lock lock;
    signaled_ = true;
    release_waiters(lock);
    signaled_ = false;
  }

 private:
  const bool manual_reset_;
  bool signaled_;  // engine lock
};

struct event_names {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<event>> events;
};
event_names &names() {
  static auto *n = new event_names;
  return *n;
}

std::u16string to_string(LPCWSTR s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(*s++));
  return out;
}

HANDLE create_event(bool manual_reset, bool initial_state, LPCWSTR name) {
  if (!name || !*name) {
    HANDLE h = insert_handle(std::make_shared<event>(manual_reset, initial_state));
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
  }
  event_names &n = names();
  // Held from the lookup until the slot is filled, so two threads creating the same name end up
  // sharing one event.
  std::lock_guard guard(n.lock);
  auto &slot = n.events[to_string(name)];
  // An existing event keeps its own reset mode and state; the arguments passed here are ignored.
  if (auto existing = slot.lock()) {
    HANDLE h = insert_handle(existing);
    if (h) SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  auto fresh = std::make_shared<event>(manual_reset, initial_state);
  HANDLE h = insert_handle(fresh);
  // The slot stays empty on failure, which later calls treat as no such event.
  if (!h) return nullptr;
  slot = fresh;
  SetLastError(ERROR_SUCCESS);
  return h;
}

std::shared_ptr<event> event_of(HANDLE h) {
  // The returned reference keeps the event alive through the caller's operation, even if another
  // thread closes the handle meanwhile.
  auto e = std::dynamic_pointer_cast<event>(lookup_handle(h));
  if (!e) SetLastError(ERROR_INVALID_HANDLE);
  return e;
}

}  // namespace
}  // namespace qm::kernel

using namespace qm::kernel;

QM_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  qm::api_entry();
  return qm::win32_guard<HANDLE>(nullptr, [&]() -> HANDLE {
    return create_event(bManualReset, bInitialState, lpName);
  });
}

QM_API HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES, LPCWSTR lpName, DWORD dwFlags, DWORD) {
  qm::api_entry();
  return qm::win32_guard<HANDLE>(nullptr, [&]() -> HANDLE {
    if (dwFlags & ~(CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return create_event(dwFlags & CREATE_EVENT_MANUAL_RESET, dwFlags & CREATE_EVENT_INITIAL_SET, lpName);
  });
}

QM_API HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
  qm::api_entry();
  return qm::win32_guard<HANDLE>(nullptr, [&]() -> HANDLE {
    if (!lpName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    event_names &n = names();
    std::lock_guard guard(n.lock);
    auto it = n.events.find(to_string(lpName));
    auto existing = it == n.events.end() ? nullptr : it->second.lock();
    if (!existing) {
      if (it != n.events.end()) n.events.erase(it);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    return insert_handle(existing);
  });
}

QM_API BOOL WINAPI SetEvent(HANDLE hEvent) {
  qm::api_entry();
  auto e = event_of(hEvent);
  if (!e) return FALSE;
  e->set();
  return TRUE;
}

QM_API BOOL WINAPI ResetEvent(HANDLE hEvent) {
  qm::api_entry();
  auto e = event_of(hEvent);
  if (!e) return FALSE;
  e->reset();
  return TRUE;
}

QM_API BOOL WINAPI PulseEvent(HANDLE hEvent) {
  qm::api_entry();
  auto e = event_of(hEvent);
  if (!e) return FALSE;
  e->pulse();
  return TRUE;
}
