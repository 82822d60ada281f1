// Threads as the layer sees them: every thread that enters the layer gets a
// Win32 thread id and, on first need, a record with its waiter, TLS block and
// kernel thread object. Threads made by CreateThread and foreign ones (the
// JVM's, std::thread) are treated alike; the record ends with the thread.
#pragma once
#include "kernel/wait_engine.h"

namespace qm::kernel {

class thread_object final : public waitable {
 public:
  explicit thread_object(DWORD id) : id_(id) {}
  DWORD id() const { return id_; }
  bool signaled_for(const waiter &) const override { return ended_; }
  DWORD exit_code() const;     // STILL_ACTIVE while running
  void finish(DWORD exit_code);  // the thread has ended: signalled

  // Set before a thread created suspended starts, never changed after:
  // the object it waits on until ResumeThread.
  std::shared_ptr<waitable> start_gate;

 private:
  const DWORD id_;
  bool ended_ = false;  // engine lock
  DWORD exit_code_ = STILL_ACTIVE;
};

struct tls_block;

struct thread_record {
  DWORD id = 0;
  waiter *wait_state = nullptr;
  std::shared_ptr<thread_object> object;  // made on first need
  DWORD exit_code = 0;                    // the start routine's result, or ExitThread's
  tls_block *tls = nullptr;
};

DWORD current_thread_id();
thread_record &current_thread();
std::shared_ptr<thread_object> current_thread_object();

// Run, in registration order, for each ending thread that has a record,
// before its thread object is signalled. Register during static
// initialisation only.
void add_thread_exit_hook(void (*hook)());

// Frees the ending thread's TLS block (tls.cpp).
void release_tls_block(thread_record &record);

}  // namespace qm::kernel
