// Per-thread records and their end. The record is freed by a pthread key
// destructor, which glibc runs after every C++ thread_local destructor of
// the thread: code that runs in those (a module's thread-detach handler, for
// one) still finds its queue, TLS values and waiter intact.
#include <pthread.h>

#include <vector>

#include "kernel/thread.h"

namespace qm::kernel {

namespace {
thread_local DWORD tl_id = 0;
thread_local thread_record *tl_record = nullptr;

std::atomic<DWORD> next_thread_id{0x100};

std::vector<void (*)()> &exit_hooks() {
  static auto *hooks = new std::vector<void (*)()>;
  return *hooks;
}

void end_thread(void *p) {
  auto *record = static_cast<thread_record *>(p);
  for (auto hook : exit_hooks()) hook();
  release_tls_block(*record);
  if (record->object) record->object->finish(record->exit_code);
  record->wait_state->release();
  tl_record = nullptr;
  delete record;
}

pthread_key_t record_key() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, end_thread);
    return k;
  }();
  return key;
}
// Created at load, before any thread can end.
[[maybe_unused]] const pthread_key_t created_at_load = record_key();
}  // namespace

void add_thread_exit_hook(void (*hook)()) { exit_hooks().push_back(hook); }

DWORD current_thread_id() {
  if (tl_id == 0) tl_id = next_thread_id.fetch_add(4, std::memory_order_relaxed);
  return tl_id;
}

// Used by CreateThread's start routine before anything else runs.
void adopt_thread_identity(DWORD id, std::shared_ptr<thread_object> object);

thread_record &current_thread() {
  if (!tl_record) {
    auto *r = new thread_record;
    r->id = current_thread_id();
    r->wait_state = waiter::create();
    tl_record = r;
    pthread_setspecific(record_key(), r);
  }
  return *tl_record;
}

void adopt_thread_identity(DWORD id, std::shared_ptr<thread_object> object) {
  tl_id = id;
  current_thread().object = std::move(object);
}

std::shared_ptr<thread_object> current_thread_object() {
  thread_record &r = current_thread();
  if (!r.object) r.object = std::make_shared<thread_object>(r.id);
  return r.object;
}

waiter &current_waiter() { return *current_thread().wait_state; }

DWORD thread_object::exit_code() const {
  engine_lock lock;
  return exit_code_;
}

void thread_object::finish(DWORD exit_code) {
  engine_lock lock;
  exit_code_ = exit_code;
  ended_ = true;
  release_waiters(lock);
}

}  // namespace qm::kernel
