#include "com/channel.h"

#include <chrono>
#include <utility>
#include <vector>

#include "com/thread_state.h"
#include "kernel/futex.h"
#include "kernel/spin.h"

namespace qm::com {

namespace {

// A caller that is not an STA spins this long before sleeping: a call into
// an apartment that answers quickly then costs no sleep and wake-up of the
// caller, and a slow one costs at most this much processor. It covers a few
// calls queued ahead of this one (eight threads calling one apartment), the
// same budget as the apartment thread's own spin after work: a caller that
// sleeps there costs the apartment thread a wake-up and itself the kernel's
// latency, while the apartment thread waits for its next call.
constexpr auto spin_limit = std::chrono::microseconds(50);

// The states of a blocking caller's slot.
constexpr std::uint32_t slot_waiting = 0;   // the caller spins
constexpr std::uint32_t slot_done = 1;
constexpr std::uint32_t slot_sleeping = 2;  // the caller sleeps on the word

class call_item final : public work_item {
 public:
  call_item(call_function fn, void *context, wait_slot &slot, HANDLE wake)
      : fn_(fn), context_(context), slot_(slot), wake_(wake) {}

  void execute() override {
    // The home thread may have its own error object pending (an STA that
    // is itself waiting for a call): keep it apart from this call's.
    IErrorInfo *own = take_error_info();
    fn_(context_);
    error_ = take_error_info();
    replace_error_info(own);
    complete(S_OK);
  }
  void cancel() override { complete(RPC_E_DISCONNECTED); }

  HRESULT status() const { return status_; }
  IErrorInfo *take_error() { return std::exchange(error_, nullptr); }

 private:
  void complete(HRESULT status) {
    status_ = status;
    // The caller may return as soon as it sees done: take what the wake-up
    // needs first (the slot belongs to the caller's thread and stays).
    wait_slot &slot = slot_;
    const HANDLE wake = wake_;
    const std::uint32_t was = slot.done.exchange(slot_done, std::memory_order_acq_rel);
    if (wake) SetEvent(wake);
    else if (was == slot_sleeping) qm::kernel::futex_wake_one(slot.done);  // a caller still spinning needs none
  }

  call_function fn_;
  void *context_;
  wait_slot &slot_;
  HANDLE wake_;
  HRESULT status_ = S_OK;
  IErrorInfo *error_ = nullptr;
};

void blocking_wait(wait_slot &slot) {
  // The word is slot_waiting or slot_done here: spinning until it is not 0
  // is spinning until done (yielding past 20 µs, so that on a busy machine
  // the apartment thread gets to run).
  const auto spin_ns = static_cast<std::uint64_t>(std::chrono::nanoseconds(spin_limit).count());
  if (qm::kernel::several_processors() && qm::kernel::spin_while_zero(slot.done, qm::kernel::monotonic_ns() + spin_ns))
    return;
  // Asleep from here: the completion then wakes this thread in the kernel.
  std::uint32_t seen = slot_waiting;
  if (!slot.done.compare_exchange_strong(seen, slot_sleeping, std::memory_order_acq_rel)) return;
  while (slot.done.load(std::memory_order_acquire) != slot_done)
    qm::kernel::futex_wait(slot.done, slot_sleeping, qm::kernel::deadline{});
}

// The modal loop of an STA waiting for its call: it dispatches the
// messages of its windows (incoming calls among them) and leaves thread
// messages for the thread's own loop, in their order.
void modal_wait(wait_slot &slot) {
  std::vector<MSG> deferred;
  while (!slot.done.load(std::memory_order_acquire)) {
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(1, &slot.event, INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) continue;
    if (woke != WAIT_OBJECT_0 + 1) {
      // No message wait to be had: wait for the reply alone.
      while (!slot.done.load(std::memory_order_acquire)) WaitForSingleObject(slot.event, INFINITE);
      break;
    }
    MSG m;
    while (!slot.done.load(std::memory_order_acquire) && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.hwnd == nullptr) deferred.push_back(m);
      else DispatchMessageW(&m);
    }
  }
  for (const MSG &m : deferred) PostThreadMessageW(GetCurrentThreadId(), m.message, m.wParam, m.lParam);
}

wait_slot &next_slot(thread_state &t) {
  if (t.call_depth == t.slots.size()) t.slots.push_back(std::make_unique<wait_slot>());
  return *t.slots[t.call_depth];
}

struct depth_scope {
  explicit depth_scope(thread_state &t) : t_(t) { ++t_.call_depth; }
  ~depth_scope() { --t_.call_depth; }
  thread_state &t_;
};

struct mta_call_scope {
  mta_call_scope(thread_state &t, apartment_ptr mta) : t_(t), saved_(std::move(t.mta_call)) {
    t_.mta_call = std::move(mta);
  }
  ~mta_call_scope() { t_.mta_call = std::move(saved_); }
  thread_state &t_;
  apartment_ptr saved_;
};

}  // namespace

HRESULT run_in(apartment &home, call_function fn, void *context) {
  thread_state &t = this_thread();
  if (!home.is_sta()) {
    // Objects of the MTA are free-threaded: the call runs on this thread,
    // inside the MTA for its length.
    if (home.ended()) return RPC_E_DISCONNECTED;
    if (t.apartment.get() == &home && !t.mta_call) {
      fn(context);
    } else {
      mta_call_scope scope(t, home.shared_from_this());
      fn(context);
    }
    return S_OK;
  }
  if (home.thread_id() == GetCurrentThreadId()) {
    if (home.ended()) return RPC_E_DISCONNECTED;
    fn(context);
    return S_OK;
  }

  wait_slot &slot = next_slot(t);
  depth_scope depth(t);
  const bool sta_caller = t.apartment && t.apartment->is_sta();
  if (sta_caller && !slot.event) slot.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE wake = sta_caller ? slot.event : nullptr;
  slot.done.store(0, std::memory_order_relaxed);
  call_item item(fn, context, slot, wake);
  if (!home.post(&item)) return RPC_E_DISCONNECTED;
  if (wake) modal_wait(slot);
  else blocking_wait(slot);
  // An error object the call left becomes the caller's; a call that left
  // none keeps the caller's slot as it was, so that the caller can still ask
  // the failing object for ISupportErrorInfo (two more calls) and then read
  // the error object of the call that failed.
  if (IErrorInfo *error = item.take_error()) replace_error_info(error);
  return item.status();
}

}  // namespace qm::com
