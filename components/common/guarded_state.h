// The state of a component object, reachable only under the object's own
// lock. The classes are registered apartment-threaded, but COM calls an
// object on whatever threads its registration allows: a registration that
// says Free (or Both) lets many threads in at once. With its state held
// here the object stays correct under any threading model. The lock is
// taken for one operation's work on the state and never held across a
// call out of the object, so it neither nests nor waits on another
// apartment; uncontended it costs one atomic exchange each way.
#pragma once
#include <mutex>

namespace quillmere::components {

template <class State> class guarded_state {
 public:
  // The state, locked for as long as this lives.
  class access {
   public:
    explicit access(guarded_state &owner) : lock_(owner.mutex_), state_(owner.state_) {}
    access(const access &) = delete;
    access &operator=(const access &) = delete;
    State *operator->() const { return &state_; }
    State &operator*() const { return state_; }

   private:
    std::lock_guard<std::mutex> lock_;
    State &state_;
  };

  [[nodiscard]] access lock() { return access(*this); }

 private:
  std::mutex mutex_;
  State state_;
};

}  // namespace quillmere::components
