// A mutex for sections of a few dozen instructions that many threads enter
// at once (the tables every cross-apartment call passes): a thread that
// finds it taken spins a little before it sleeps (glibc's adaptive mutex),
// so a short wait costs no sleep and wake-up.
#pragma once
#include <pthread.h>

namespace qm {

class brief_mutex {
 public:
  brief_mutex() noexcept {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mu_, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~brief_mutex() { pthread_mutex_destroy(&mu_); }
  brief_mutex(const brief_mutex &) = delete;
  brief_mutex &operator=(const brief_mutex &) = delete;

  void lock() noexcept { pthread_mutex_lock(&mu_); }
  bool try_lock() noexcept { return pthread_mutex_trylock(&mu_) == 0; }
  void unlock() noexcept { pthread_mutex_unlock(&mu_); }

 private:
  pthread_mutex_t mu_;
};

}  // namespace qm
