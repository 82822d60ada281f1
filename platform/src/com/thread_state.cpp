#include "com/thread_state.h"

#include <atomic>
#include <mutex>

#include "base/brief_mutex.h"
#include "com/init.h"

namespace qm::com {

namespace {

// The MTA exists while some thread is in it; the layer may also hold it.
struct mta_registry {
  qm::brief_mutex mu;
  apartment_ptr mta;  // changes only under mu, while no thread is a member
  // Threads in the MTA. A thread joins beside a member, or leaves while
  // others stay, without the lock: every call of a thread that initialises
  // COM for the call does both.
  std::atomic<unsigned> members{0};
  bool held = false;
};

mta_registry &mtas() {
  static mta_registry *registry = new mta_registry;  // outlives every thread
  return *registry;
}

struct main_sta_registry {
  qm::brief_mutex mu;
  std::weak_ptr<apartment> sta;
};

main_sta_registry &main_stas() {
  static main_sta_registry *registry = new main_sta_registry;
  return *registry;
}

}  // namespace

wait_slot::~wait_slot() {
  if (event) CloseHandle(event);
}

thread_state &this_thread() {
  thread_local thread_state state;
  return state;
}

thread_state::~thread_state() {
  if (apartment) {
    init_count = 1;
    leave_apartment(*this, /*thread_exiting=*/true);
  }
  if (IErrorInfo *e = error) {
    error = nullptr;
    e->Release();
  }
}

apartment *current_apartment() {
  thread_state &t = this_thread();
  if (t.mta_call) return t.mta_call.get();
  return t.apartment.get();
}

apartment_ptr current_apartment_ptr() {
  thread_state &t = this_thread();
  return t.mta_call ? t.mta_call : t.apartment;
}

apartment_ptr live_mta() {
  mta_registry &r = mtas();
  std::lock_guard<qm::brief_mutex> lock(r.mu);
  // A kept MTA that nobody is in is not there for anyone.
  if (r.members.load(std::memory_order_acquire) == 0 && !r.held) return nullptr;
  return r.mta;
}

apartment_ptr held_mta() {
  mta_registry &r = mtas();
  std::lock_guard<qm::brief_mutex> lock(r.mu);
  if (!r.mta) r.mta = std::make_shared<qm::com::apartment>(apartment_kind::mta, 0);
  r.held = true;
  return r.mta;
}

apartment_ptr join_mta() {
  mta_registry &r = mtas();
  unsigned n = r.members.load(std::memory_order_acquire);
  while (n != 0) {
    // A member keeps the MTA as it is while this thread joins.
    if (r.members.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return r.mta;
  }
  std::lock_guard<qm::brief_mutex> lock(r.mu);
  if (!r.mta) r.mta = std::make_shared<qm::com::apartment>(apartment_kind::mta, 0);
  r.members.fetch_add(1, std::memory_order_acq_rel);
  return r.mta;
}

void leave_mta(const apartment_ptr &mta) {
  mta_registry &r = mtas();
  unsigned n = r.members.load(std::memory_order_acquire);
  while (n > 1) {
    // Others stay in it (this thread among them until now, so mta is r.mta).
    if (r.members.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return;
  }
  apartment_ptr ending;
  {
    std::lock_guard<qm::brief_mutex> lock(r.mu);
    if (r.mta != mta) return;
    // The last thread out ends the MTA, unless nothing lives in it: then it
    // is kept for the next thread that comes in, as if made anew (a thread
    // that initialises COM for each call would otherwise make and end one
    // each time).
    if (r.members.fetch_sub(1, std::memory_order_acq_rel) == 1 && !r.held && !r.mta->unused())
      ending = std::move(r.mta);
  }
  if (ending) ending->end();
}

apartment_ptr main_sta() {
  main_sta_registry &r = main_stas();
  std::lock_guard<qm::brief_mutex> lock(r.mu);
  return r.sta.lock();
}

void offer_main_sta(const apartment_ptr &sta) {
  main_sta_registry &r = main_stas();
  std::lock_guard<qm::brief_mutex> lock(r.mu);
  if (r.sta.expired()) r.sta = sta;
}

void replace_error_info(IErrorInfo *perrinfo) {
  thread_state &t = this_thread();
  IErrorInfo *old = t.error;
  t.error = perrinfo;
  if (old) old->Release();
}

IErrorInfo *take_error_info() {
  thread_state &t = this_thread();
  IErrorInfo *e = t.error;
  t.error = nullptr;
  return e;
}

}  // namespace qm::com
