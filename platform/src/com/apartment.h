// Apartments: the MTA of the process and one STA per thread that asked for
// one. An apartment owns the table of its objects that other apartments
// reach (stubs) and the table of proxies it holds to objects elsewhere.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/brief_mutex.h"

namespace qm::com {

class stub;
class proxy_manager;

// Work for an apartment's thread: a call, or a release to do at home.
class work_item {
 public:
  virtual ~work_item() = default;
  virtual void execute() = 0;  // on the apartment's thread
  virtual void cancel() = 0;   // the apartment ended first (on the ending thread)

 private:
  friend class apartment;
  work_item *next_ = nullptr;  // in the apartment's queue
};

enum class apartment_kind { sta, mta };

class apartment : public std::enable_shared_from_this<apartment> {
 public:
  apartment(apartment_kind kind, DWORD thread_id);
  ~apartment();
  apartment(const apartment &) = delete;
  apartment &operator=(const apartment &) = delete;

  apartment_kind kind() const { return kind_; }
  bool is_sta() const { return kind_ == apartment_kind::sta; }
  DWORD thread_id() const { return thread_id_; }
  // The calling thread may run this apartment's code directly: the STA's
  // own thread, or any thread for the MTA (its objects are free-threaded).
  bool runs_here() const;
  bool ended() const;

  // STA only: the hidden window through which calls arrive.
  HRESULT create_window();
  HWND window() const { return window_; }

  // STA only: queues item for the apartment's thread. A message for its
  // window wakes the thread when none is already on its way, so callers
  // that come while the thread serves others cost it no message each.
  // False once the apartment has ended (the item is then neither run nor
  // cancelled).
  bool post(work_item *item);
  // Runs the queued items, the ones that come meanwhile included (window
  // procedure, on the STA's thread). Before an item runs with others behind
  // it, a message is on its way for them, so that a modal loop inside the
  // item serves them.
  void serve_queued();

  // A referenced stub for the object whose IUnknown is identity (the
  // caller's reference to identity is taken over).
  HRESULT export_object(IUnknown *identity, stub **out);
  // Called when only the table still refers to s.
  void unexport_if_unused(IUnknown *identity, stub *s);
  stub *find_export(IUnknown *identity);  // referenced, or null
  // CoDisconnectObject on the home thread: the object's proxies elsewhere
  // fail from now on and the references they held are released.
  void disconnect_export(IUnknown *identity);

  // A referenced proxy manager in this apartment for s.
  HRESULT import_object(stub *s, proxy_manager **out);
  void forget_import(stub *s, proxy_manager *m);

  // Nothing lives here: no object that others reach, no proxy, no class
  // object. Ending such an apartment changes nothing anyone can see.
  bool unused() const;

  // The last CoUninitialize of the apartment (on an STA's own thread):
  // fails queued calls, releases the objects homed here and disconnects
  // the proxies held here.
  void end();

 private:
  const apartment_kind kind_;
  const DWORD thread_id_;
  HWND window_ = nullptr;

  mutable qm::brief_mutex mu_;
  bool ended_ = false;
  work_item *first_ = nullptr;  // the queue, oldest first
  work_item *last_ = nullptr;
  bool message_posted_ = false;  // a call message is on its way to the window
  std::unordered_map<IUnknown *, stub *> exports_;

  // The proxy managers held here, in shards of their own locks: every call
  // through the GIT makes one and releases it, from any thread of the MTA.
  struct alignas(64) import_shard {
    mutable qm::brief_mutex mu;
    std::unordered_map<stub *, proxy_manager *> proxies;
  };
  static constexpr std::size_t import_shard_count = 16;
  import_shard &imports_of(stub *s);
  import_shard imports_[import_shard_count];
  std::atomic<bool> imports_closed_{false};  // set by end() before it takes them
};

using apartment_ptr = std::shared_ptr<apartment>;

}  // namespace qm::com
