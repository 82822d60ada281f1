/*
 * Holds the process-wide list of registered class objects, each kept as a packet that a requesting
 * apartment unpacks for itself. Registration packs the object and appends an entry; a lookup walks
 * the list under its mutex and hands out a referenced packet. Entries leave by cookie, or all
 * together when their home apartment ends. Packets are released after the mutex is dropped on both
 * ways out, since a release may run code that comes back to this table.
 */
#include "com/class_table.h"

#include <mutex>
#include <vector>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "com/packet.h"
#include "com/thread_state.h"

namespace qm::com {

namespace {

struct registration {
  DWORD cookie;
  CLSID clsid;
  IUnknown *packet;     // owned
  apartment *home;      // compared only
  DWORD clsctx;
  DWORD flags;
  bool suspended;
  bool used;            // REGCLS_SINGLEUSE: handed out once
};

struct class_table {
  std::mutex mu;
  std::vector<registration> entries;  // newest last
  DWORD next_cookie = 1;
};

// The table is allocated once and never destroyed, so calls that arrive during process exit still
// find a valid mutex.
class_table &table() {
  static class_table *t = new class_table;
  return *t;
}

// REGCLS_SINGLEUSE has no bit of its own: it is the absence of the two multiple-use flags, and
// only then does used hide the entry.
bool visible(const registration &r, DWORD clsctx, apartment *current) {
  if (r.suspended || ((r.flags & REGCLS_MULTIPLEUSE) == 0 && (r.flags & REGCLS_MULTI_SEPARATE) == 0 && r.used))
    return false;
  // A local-server match ignores the home apartment. In-process matches below require the same
  // apartment or REGCLS_AGILE.
  if ((r.clsctx & CLSCTX_LOCAL_SERVER) && (clsctx & CLSCTX_LOCAL_SERVER)) return true;
  DWORD inproc = r.clsctx & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER);
  // A multiple-use class object of a local server also serves in-process
  // requests.
  if ((r.flags & REGCLS_MULTIPLEUSE) && (r.clsctx & CLSCTX_LOCAL_SERVER)) inproc |= CLSCTX_INPROC_SERVER;
  if ((inproc & clsctx) == 0) return false;
  return r.home == current || (r.flags & REGCLS_AGILE);
}

}  // namespace

// Searches newest first, so of two visible registrations for one CLSID the later one answers.
// Marking the entry used under the same lock keeps two threads from both getting a single-use
// object, and the AddRef there keeps a concurrent revoke from freeing the packet first. The caller
// releases the result.
IUnknown *find_registered_class(REFCLSID clsid, DWORD clsctx, apartment *current) {
  class_table &t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
    if (!IsEqualCLSID(it->clsid, clsid) || !visible(*it, clsctx, current)) continue;
    it->used = true;
    it->packet->AddRef();
    return it->packet;
  }
  return nullptr;
}

bool has_class_objects_of(const apartment *a) {
  class_table &t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  for (const auto &entry : t.entries)
    if (entry.home == a) return true;
  return false;
}

// Called from apartment::end(), so that no entry keeps a home pointer to an apartment that is
// gone.
void revoke_class_objects_of(apartment *a) {
  std::vector<IUnknown *> released;
  {
    class_table &t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    for (auto it = t.entries.begin(); it != t.entries.end();) {
      if (it->home == a) {
        released.push_back(it->packet);
        it = t.entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (IUnknown *p : released) p->Release();
}

}  // namespace qm::com

using namespace qm::com;

WINOLEAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                LPDWORD lpdwRegister) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!lpdwRegister || !pUnk) return E_INVALIDARG;
    *lpdwRegister = 0;
    apartment *current = current_apartment();
    if (!current) return CO_E_NOTINITIALIZED;
    IUnknown *packet = nullptr;
    // An agile class object is called directly from every apartment.
    const HRESULT hr = (flags & REGCLS_AGILE) ? pack_free_threaded(pUnk, IID_IUnknown, &packet)
                                              : pack_interface(pUnk, IID_IUnknown, current, &packet);
    if (FAILED(hr)) return hr;
    class_table &t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    DWORD cookie = t.next_cookie++;
    // Zero is never a valid cookie. After 0xFFFFFFFF is handed out the counter wraps to 0, and the
    // next registration skips it and takes 1.
    if (cookie == 0) cookie = t.next_cookie++;
    t.entries.push_back({cookie, rclsid, packet, current, dwClsContext, flags, (flags & REGCLS_SUSPENDED) != 0, false});
    *lpdwRegister = cookie;
    return S_OK;
  });
}

WINOLEAPI CoRevokeClassObject(DWORD dwRegister) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    IUnknown *packet = nullptr;
    {
      class_table &t = table();
      std::lock_guard<std::mutex> lock(t.mu);
      for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
        if (it->cookie == dwRegister) {
          packet = it->packet;
          t.entries.erase(it);
          break;
        }
      }
    }
    // An unknown cookie, or one already revoked, finds no entry and fails here.
    if (!packet) return E_INVALIDARG;
    packet->Release();
    return S_OK;
  });
}

WINOLEAPI CoResumeClassObjects(void) {
  qm::api_entry();
  class_table &t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  // Resuming covers the registrations of every apartment, not just the caller's.
  for (auto &r : t.entries) r.suspended = false;
  return S_OK;
}

WINOLEAPI CoSuspendClassObjects(void) {
  qm::api_entry();
  // Only activation requests from outside the process are suspended, and
  // none reach this layer.
  return S_OK;
}
