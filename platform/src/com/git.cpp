/*
 * Keeps interfaces under numeric cookies so that any apartment of the process can fetch them.
 * Registering packs the interface into a packet and stores that packet in one of several locked
 * shards; fetching looks the packet up by cookie and unpacks it for the calling apartment;
 * revoking removes it and drops the table's reference. The table and its class factory are created
 * on first use and are not destroyed, so their reference counts are constants.
 */
#include "com/git.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "base/api_entry.h"
#include "base/brief_mutex.h"
#include "com/packet.h"
#include "com/thread_state.h"

namespace qm::com {

namespace {

class git final : public IGlobalInterfaceTable, public IAgileObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IGlobalInterfaceTable)) {
      *ppv = static_cast<IGlobalInterfaceTable *>(this);
    } else if (IsEqualIID(riid, __uuidof(IAgileObject))) {
      *ppv = static_cast<IAgileObject *>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // No AddRef is needed before returning, because the count is a constant.
    return S_OK;
  }
  // A process-wide object: references do not decide its life.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE RegisterInterfaceInGlobal(IUnknown *pUnk, REFIID riid, DWORD *pdwCookie) override {
    qm::api_entry();
    if (!pdwCookie) return E_INVALIDARG;
    *pdwCookie = 0;
    if (!pUnk) return E_INVALIDARG;
    apartment *current = current_apartment();
    if (!current) return CO_E_NOTINITIALIZED;
    IUnknown *packet = nullptr;
    // The packet comes with a reference, which passes to the table entry and is dropped by
    // RevokeInterfaceFromGlobal.
    const HRESULT hr = pack_interface(pUnk, riid, current, &packet);
    if (FAILED(hr)) return hr;
    // Cookies go round the shards, so that look-ups of different entries
    // from many threads seldom meet in one lock.
    for (;;) {
      const DWORD cookie = next_cookie_.fetch_add(1, std::memory_order_relaxed);
      // Zero is reserved as the value stored on failure. The counter reaches it after 0xFFFFFFFF,
      // and the next turn of the loop then draws 1.
      if (cookie == 0) continue;
      shard &home = shard_of(cookie);
      std::lock_guard<qm::brief_mutex> lock(home.mu);
      if (!home.entries.emplace(cookie, packet).second) continue;  // still taken after a wrap
      *pdwCookie = cookie;
      return S_OK;
    }
  }

  // Needs no apartment on the calling thread, unlike registering and fetching. A cookie that is
  // unknown or already revoked gives E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    qm::api_entry();
    IUnknown *packet = nullptr;
    {
      shard &home = shard_of(dwCookie);
      std::lock_guard<qm::brief_mutex> lock(home.mu);
      auto it = home.entries.find(dwCookie);
      if (it == home.entries.end()) return E_INVALIDARG;
      packet = it->second;
      home.entries.erase(it);
    }
    // The object itself is released on its home thread.
    packet->Release();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void **ppv) override {
    qm::api_entry();
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    apartment *current = current_apartment();
    if (!current) return CO_E_NOTINITIALIZED;
    IUnknown *packet = nullptr;
    {
      shard &home = shard_of(dwCookie);
      std::lock_guard<qm::brief_mutex> lock(home.mu);
      auto it = home.entries.find(dwCookie);
      if (it == home.entries.end()) return E_INVALIDARG;
      packet = it->second;
      // This extra reference must be taken under the lock: a revoke on another thread could
      // otherwise release the last one before unpack_interface has finished. The unpacking itself
      // runs unlocked, so it does not hold up other users of the shard.
      packet->AddRef();
    }
    const HRESULT hr = unpack_interface(packet, riid, current, ppv);
    packet->Release();
    return hr;
  }

 private:
  // The alignment puts each shard in 64-byte blocks of its own, so that threads working on
  // different shards do not contend for the same block of memory.
  struct alignas(64) shard {
    qm::brief_mutex mu;
    std::unordered_map<DWORD, IUnknown *> entries;
  };
  static constexpr DWORD shard_count = 16;
  // Consecutive cookies fall into neighbouring shards: 15 goes to shard 15, 16 to shard 0 and 17
  // to shard 1. A cookie must map the same way in all three operations.
  shard &shard_of(DWORD cookie) { return shards_[cookie % shard_count]; }

  shard shards_[shard_count];
  std::atomic<DWORD> next_cookie_{1};
};

class git_factory final : public IClassFactory, public IAgileObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
    } else if (IsEqualIID(riid, __uuidof(IAgileObject))) {
      *ppv = static_cast<IAgileObject *>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    // Each creation returns the one table of the process, not a new object. An interface the table
    // lacks comes back as E_NOINTERFACE with a null pointer.
    return global_interface_table()->QueryInterface(riid, ppvObject);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// The static initialiser runs once even when several threads make the first call together.
IGlobalInterfaceTable *global_interface_table() {
  static git *table = new git;  // used by threads until the process ends
  return table;
}

IClassFactory *global_interface_table_factory() {
  static git_factory *factory = new git_factory;
  return factory;
}

}  // namespace qm::com
