// What COM knows about the calling thread: its apartment and init count,
// its error object, and the wait slots of its outgoing calls.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "com/apartment.h"

namespace qm::com {

// Where a caller waits for one outgoing call. Slots belong to the thread
// and outlive every call made on it, so a late wake-up touches live memory.
struct wait_slot {
  std::atomic<std::uint32_t> done{0};
  HANDLE event = nullptr;  // STA callers: wakes their modal loop
  ~wait_slot();
};

struct thread_state {
  apartment_ptr apartment;  // null until CoInitialize(Ex)
  unsigned init_count = 0;
  // The MTA, while an STA thread runs a call into it directly.
  apartment_ptr mta_call;
  IErrorInfo *error = nullptr;  // owned
  std::vector<std::unique_ptr<wait_slot>> slots;
  unsigned call_depth = 0;

  thread_state() = default;
  thread_state(const thread_state &) = delete;
  thread_state &operator=(const thread_state &) = delete;
  ~thread_state();  // a thread that ends inside an apartment leaves it
};

thread_state &this_thread();

// The apartment the calling thread's code runs in: the MTA during a direct
// call into it, else the thread's own. Null on an uninitialised thread.
apartment *current_apartment();
apartment_ptr current_apartment_ptr();

// The process's MTA while some thread is in it (or the layer holds it).
apartment_ptr live_mta();

// Keeps the MTA alive for the rest of the process (free-threaded classes
// created from an STA live there), creating it if needed.
apartment_ptr held_mta();

// The first STA of the process while it lives.
apartment_ptr main_sta();

// Replaces the calling thread's error object (takes over perrinfo).
void replace_error_info(IErrorInfo *perrinfo);
IErrorInfo *take_error_info();

}  // namespace qm::com
