// The home side of an object that other apartments reach: its identity
// and the interfaces asked for so far, held (and in the end released) in
// its home apartment.
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "base/brief_mutex.h"
#include "com/apartment.h"

namespace qm::com {

class stub {
 public:
  // Takes over the reference to identity. Starts with two references: the
  // home table's and the creator's.
  stub(apartment_ptr home, IUnknown *identity);
  stub(const stub &) = delete;
  stub &operator=(const stub &) = delete;

  const apartment_ptr &home() const { return home_; }
  IUnknown *identity_key() const { return key_; }

  void add_ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release();
  long use_count() const { return refs_.load(std::memory_order_acquire); }

  bool connected() const;
  // Whether the interface is known (any thread).
  bool has(REFIID iid) const;
  // The interface, queried on first use (home thread only); borrowed.
  HRESULT ensure(REFIID iid, void **borrowed);
  // A new reference to the interface for one call, or null once
  // disconnected (any thread; the reference is released at home).
  IUnknown *acquire(REFIID iid);
  // Releases every interface (home thread). Later calls fail.
  void disconnect();

 private:
  ~stub() = default;

  const apartment_ptr home_;
  IUnknown *const key_;
  alignas(64) std::atomic<long> refs_{2};  // a line of its own: stubs made together sit together
  mutable qm::brief_mutex mu_;
  bool connected_ = true;
  IUnknown *identity_;
  std::vector<std::pair<IID, IUnknown *>> interfaces_;
};

// The home side of every cross-apartment call runs this on the home
// thread when its last reference goes.
void finish_unexported(stub *s);

}  // namespace qm::com
