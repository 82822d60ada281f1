// CoDisconnectObject, CoLockObjectExternal and CoWaitForMultipleHandles.
#include <windows.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "com/packet.h"
#include "com/ref.h"
#include "com/thread_state.h"

namespace qm::com {

namespace {

// External locks: one packet per lock, by object identity.
struct external_locks {
  std::mutex mu;
  std::unordered_map<IUnknown *, std::vector<IUnknown *>> packets;
};

// Allocated once and never deleted, so a call that arrives while the process runs its static
// destructors still finds the map.
external_locks &locks() {
  static external_locks *l = new external_locks;
  return *l;
}

}  // namespace

}  // namespace qm::com

using namespace qm::com;

WINOLEAPI CoDisconnectObject(LPUNKNOWN pUnk, DWORD dwReserved) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)dwReserved;
    if (!pUnk) return E_INVALIDARG;
    apartment *current = current_apartment();
    if (!current) return CO_E_NOTINITIALIZED;
    ref<IUnknown> identity;
    // pUnk may be any interface of the object, and COM guarantees one fixed pointer per object
    // only for IUnknown, so that is the one looked up.
    const HRESULT hr = pUnk->QueryInterface(IID_IUnknown, identity.put_void());
    if (FAILED(hr)) return hr;
    current->disconnect_export(identity.get());
    return S_OK;
  });
}

WINOLEAPI CoLockObjectExternal(LPUNKNOWN pUnk, BOOL fLock, BOOL fLastUnlockReleases) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!pUnk) return E_INVALIDARG;
    apartment *current = current_apartment();
    if (!current) return CO_E_NOTINITIALIZED;
    ref<IUnknown> identity;
    HRESULT hr = pUnk->QueryInterface(IID_IUnknown, identity.put_void());
    if (FAILED(hr)) return hr;
    external_locks &l = locks();
    // Locks are counted by packets: each lock adds one and each unlock takes one off. After two
    // locks, the first unlock leaves one packet and last stays false; the second erases the entry
    // and sets last.
    if (fLock) {
      IUnknown *packet = nullptr;
      hr = pack_interface(identity.get(), IID_IUnknown, current, &packet);
      if (FAILED(hr)) return hr;
      std::lock_guard<std::mutex> lock(l.mu);
      l.packets[identity.get()].push_back(packet);
      return S_OK;
    }
    IUnknown *released = nullptr;
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(l.mu);
      auto it = l.packets.find(identity.get());
      if (it != l.packets.end()) {
        // back() needs a packet to be there; erasing the entry together with its last packet keeps
        // that true.
        released = it->second.back();
        it->second.pop_back();
        if (it->second.empty()) {
          l.packets.erase(it);
          last = true;
        }
      }
    }
    // Done outside the mutex: dropping a packet can release the object, whose code may call back
    // into this function. An unlock without a matching lock has nothing to release and still
    // succeeds.
    if (released) released->Release();
    if (last && fLastUnlockReleases) current->disconnect_export(identity.get());
    return S_OK;
  });
}

WINOLEAPI CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, LPHANDLE pHandles,
                                   LPDWORD lpdwindex) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!lpdwindex) return E_INVALIDARG;
    *lpdwindex = 0;
    if (!pHandles || cHandles == 0 || cHandles > MAXIMUM_WAIT_OBJECTS) return E_INVALIDARG;
    const bool wait_all = (dwFlags & COWAIT_WAITALL) != 0;
    const apartment *current = this_thread().apartment.get();
    if (!current || !current->is_sta()) {
      const DWORD r = WaitForMultipleObjectsEx(cHandles, pHandles, wait_all, dwTimeout, FALSE);
      if (r == WAIT_TIMEOUT) return RPC_S_CALLPENDING;
      if (r == WAIT_FAILED) return HRESULT_FROM_WIN32(GetLastError());
      *lpdwindex = r;
      return S_OK;
    }
    // An STA keeps serving its windows (and so incoming calls) meanwhile.
    const DWORD start = GetTickCount();
    for (;;) {
      DWORD left = dwTimeout;
      if (dwTimeout != INFINITE) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. Recomputing left in each round keeps messages from stretching the timeout:
        // 500 with 180 spent leaves 320.
        const DWORD spent = GetTickCount() - start;
        left = spent >= dwTimeout ? 0 : dwTimeout - spent;
      }
      // MWMO_INPUTAVAILABLE also wakes for messages already seen but still queued, which would
      // otherwise sit there until newer input came.
      const DWORD r = MsgWaitForMultipleObjectsEx(cHandles, pHandles, left, QS_ALLINPUT | QS_ALLPOSTMESSAGE,
                                                  MWMO_INPUTAVAILABLE | (wait_all ? MWMO_WAITALL : 0));
      if (r == WAIT_TIMEOUT) return RPC_S_CALLPENDING;
      if (r == WAIT_FAILED) return HRESULT_FROM_WIN32(GetLastError());
      // One past the last handle means messages: with two handles, 0 and 1 name the handles and 2
      // the queue. The queue is drained and the wait resumes.
      if (r == WAIT_OBJECT_0 + cHandles) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        continue;
      }
      *lpdwindex = r;
      return S_OK;
    }
  });
}
