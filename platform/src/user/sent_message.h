// A message sent to a window of another thread: it waits in the owner's
// queue until the owner's PeekMessage/GetMessage (or its own SendMessage)
// runs the window procedure, and is signalled when answered.
#pragma once
#include "kernel/wait_engine.h"

namespace qm::user {

class sent_message final : public kernel::waitable {
 public:
  sent_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
      : hwnd(hwnd), message(message), wparam(wparam), lparam(lparam) {}
  const HWND hwnd;
  const UINT message;
  const WPARAM wparam;
  const LPARAM lparam;

  bool signaled_for(const kernel::waiter &) const override { return done_; }
  void complete(LRESULT result) {
    kernel::engine_lock lock;
    if (done_) return;
    result_ = result;
    done_ = true;
    release_waiters(lock);
  }
  LRESULT result() const {
    kernel::engine_lock lock;
    return result_;
  }

 private:
  bool done_ = false;  // engine lock
  LRESULT result_ = 0;
};

}  // namespace qm::user
