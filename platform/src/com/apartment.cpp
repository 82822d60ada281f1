#include "com/apartment.h"

#include <utility>

#include "com/channel.h"
#include "com/class_table.h"
#include "com/proxy_manager.h"
#include "com/stub.h"
#include "com/thread_state.h"

namespace qm::com {

namespace {

constexpr WCHAR window_class[] = u"QmComApartmentWindow";

LRESULT CALLBACK apartment_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == call_message() && message != 0) {
    apartment *home = this_thread().apartment.get();
    if (home && home->window() == hwnd) home->serve_queued();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool register_window_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = apartment_window_proc;
    wc.lpszClassName = window_class;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

UINT call_message() {
  static const UINT id = RegisterWindowMessageW(u"QmComApartmentCall");
  return id;
}

apartment::apartment(apartment_kind kind, DWORD thread_id) : kind_(kind), thread_id_(thread_id) {}

apartment::~apartment() = default;

bool apartment::runs_here() const { return kind_ == apartment_kind::mta || thread_id_ == GetCurrentThreadId(); }

bool apartment::ended() const {
  std::lock_guard<qm::brief_mutex> lock(mu_);
  return ended_;
}

HRESULT apartment::create_window() {
  if (!register_window_class() || call_message() == 0) return E_OUTOFMEMORY;
  window_ = CreateWindowExW(0, window_class, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window_) {
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_OUTOFMEMORY;
  }
  return S_OK;
}

bool apartment::post(work_item *item) {
  HWND target;
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    if (ended_ || !window_) return false;
    item->next_ = nullptr;
    if (last_) last_->next_ = item;
    else first_ = item;
    last_ = item;
    if (message_posted_) return true;  // the thread will come to it
    message_posted_ = true;
    target = window_;
  }
  if (PostMessageW(target, call_message(), 0, 0)) return true;
  // The thread's queue is gone: take the item back, unless end() took it
  // (and cancelled it) first.
  std::lock_guard<qm::brief_mutex> lock(mu_);
  message_posted_ = false;
  work_item *before = nullptr;
  for (work_item *i = first_; i; before = i, i = i->next_) {
    if (i != item) continue;
    (before ? before->next_ : first_) = i->next_;
    if (last_ == i) last_ = before;
    return false;
  }
  return true;
}

void apartment::serve_queued() {
  bool arrived = true;
  for (;;) {
    work_item *item;
    HWND behind = nullptr;
    {
      std::lock_guard<qm::brief_mutex> lock(mu_);
      if (std::exchange(arrived, false)) message_posted_ = false;  // the message that brought us here
      item = first_;
      if (!item) return;
      first_ = item->next_;
      if (!first_) last_ = nullptr;
      // The item may wait in a modal loop (a call out, a window): a message
      // lets that loop serve the items behind it, as one per item would.
      if (first_ && !message_posted_ && window_) {
        message_posted_ = true;
        behind = window_;
      }
    }
    if (behind && !PostMessageW(behind, call_message(), 0, 0)) {
      std::lock_guard<qm::brief_mutex> lock(mu_);
      message_posted_ = false;
    }
    item->execute();
  }
}

HRESULT apartment::export_object(IUnknown *identity, stub **out) {
  *out = nullptr;
  stub *found = nullptr;
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    if (ended_) {
      found = nullptr;
    } else {
      auto it = exports_.find(identity);
      if (it != exports_.end()) {
        found = it->second;
        found->add_ref();
      } else {
        stub *created = new stub(shared_from_this(), identity);
        exports_.emplace(identity, created);
        *out = created;
        return S_OK;
      }
    }
  }
  identity->Release();
  if (!found) return CO_E_NOTINITIALIZED;
  *out = found;
  return S_OK;
}

stub *apartment::find_export(IUnknown *identity) {
  std::lock_guard<qm::brief_mutex> lock(mu_);
  auto it = exports_.find(identity);
  if (it == exports_.end()) return nullptr;
  it->second->add_ref();
  return it->second;
}

void apartment::disconnect_export(IUnknown *identity) {
  stub *s = nullptr;
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    auto it = exports_.find(identity);
    if (it == exports_.end()) return;
    s = it->second;
    exports_.erase(it);
  }
  finish_unexported(s);
}

namespace {

// Disconnects an unexported stub on its home thread.
class unexport_item final : public work_item {
 public:
  explicit unexport_item(stub *s) : stub_(s) {}
  void execute() override { finish(); }
  void cancel() override { finish(); }

 private:
  void finish() {
    finish_unexported(stub_);
    delete this;
  }
  stub *stub_;
};

}  // namespace

void apartment::unexport_if_unused(IUnknown *identity, stub *s) {
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    if (ended_) return;
    auto it = exports_.find(identity);
    // Only a pointer compare until the entry proves s alive.
    if (it == exports_.end() || it->second != s || s->use_count() != 1) return;
    exports_.erase(it);
  }
  // The table's reference is ours now; nobody else can reach s.
  if (runs_here()) {
    finish_unexported(s);
    return;
  }
  auto *item = new unexport_item(s);
  if (!post(item)) {
    delete item;
    // Ended meanwhile: its thread is done with its objects, so this one
    // goes now. Otherwise the thread lost its queue and the object stays
    // (never released on a foreign thread).
    if (ended()) finish_unexported(s);
  }
}

apartment::import_shard &apartment::imports_of(stub *s) {
  // Stubs are at least a line apart: the bits below say nothing.
  return imports_[(reinterpret_cast<std::uintptr_t>(s) >> 6) % import_shard_count];
}

HRESULT apartment::import_object(stub *s, proxy_manager **out) {
  *out = nullptr;
  import_shard &shard = imports_of(s);
  std::lock_guard<qm::brief_mutex> lock(shard.mu);
  if (imports_closed_.load(std::memory_order_acquire)) return CO_E_NOTINITIALIZED;
  auto it = shard.proxies.find(s);
  if (it != shard.proxies.end() && it->second->try_add_ref()) {
    *out = it->second;
    return S_OK;
  }
  s->add_ref();
  auto *m = new proxy_manager(shared_from_this(), s);
  shard.proxies[s] = m;
  *out = m;
  return S_OK;
}

void apartment::forget_import(stub *s, proxy_manager *m) {
  import_shard &shard = imports_of(s);
  std::lock_guard<qm::brief_mutex> lock(shard.mu);
  auto it = shard.proxies.find(s);
  if (it != shard.proxies.end() && it->second == m) shard.proxies.erase(it);
}

bool apartment::unused() const {
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    if (ended_ || !exports_.empty() || first_) return false;
  }
  for (const import_shard &shard : imports_) {
    std::lock_guard<qm::brief_mutex> lock(shard.mu);
    if (!shard.proxies.empty()) return false;
  }
  return !has_class_objects_of(this);
}

void apartment::end() {
  work_item *items = nullptr;
  std::unordered_map<IUnknown *, stub *> objects;
  std::vector<proxy_manager *> proxies;
  {
    std::lock_guard<qm::brief_mutex> lock(mu_);
    if (ended_) return;
    ended_ = true;
    items = std::exchange(first_, nullptr);
    last_ = nullptr;
    objects.swap(exports_);
  }
  // An import that comes now is refused; one made before is in its shard.
  imports_closed_.store(true, std::memory_order_release);
  for (import_shard &shard : imports_) {
    std::lock_guard<qm::brief_mutex> lock(shard.mu);
    for (auto &entry : shard.proxies)
      if (entry.second->try_add_ref()) proxies.push_back(entry.second);
    shard.proxies.clear();
  }
  // Calls still queued fail; releases queued here are done now.
  while (work_item *item = items) {
    items = item->next_;  // read first: a cancelled item may be gone
    item->cancel();
  }
  // The objects homed here go first, while the proxies they may call out
  // through still work.
  for (auto &entry : objects) finish_unexported(entry.second);
  for (proxy_manager *m : proxies) {
    m->disconnect();
    m->Release();
  }
  revoke_class_objects_of(this);
  if (window_) {
    DestroyWindow(window_);
    window_ = nullptr;
  }
}

}  // namespace qm::com
