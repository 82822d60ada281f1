// CoInitialize(Ex), CoUninitialize and the questions about the apartment.
#include <windows.h>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "com/init.h"

namespace qm::com {

void leave_apartment(thread_state &t, bool thread_exiting) {
  if (!t.apartment || t.init_count == 0) return;
  if (--t.init_count > 0) return;
  apartment_ptr apt = t.apartment;
  // The apartment stays current while it ends: objects released now may
  // still call out through the proxies they hold.
  if (apt->is_sta()) {
    (void)thread_exiting;
    apt->end();
  } else {
    leave_mta(apt);
  }
  t.apartment.reset();
}

}  // namespace qm::com

using namespace qm::com;

WINOLEAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)pvReserved;  // ignored, as Windows does
    const bool sta = (dwCoInit & COINIT_APARTMENTTHREADED) != 0;
    thread_state &t = this_thread();
    if (t.apartment) {
      if (t.apartment->is_sta() != sta) return RPC_E_CHANGED_MODE;
      ++t.init_count;
      return S_FALSE;
    }
    apartment_ptr apt;
    if (sta) {
      apt = std::make_shared<apartment>(apartment_kind::sta, GetCurrentThreadId());
      const HRESULT hr = apt->create_window();
      if (FAILED(hr)) return hr;
      offer_main_sta(apt);
    } else {
      apt = join_mta();
    }
    t.apartment = std::move(apt);
    t.init_count = 1;
    return S_OK;
  });
}

WINOLEAPI CoInitialize(LPVOID pvReserved) {
  qm::api_entry();
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

WINOLEAPI_(void) CoUninitialize(void) {
  qm::api_entry();
  leave_apartment(this_thread(), false);
}

WINOLEAPI CoGetApartmentType(APTTYPE *pAptType, APTTYPEQUALIFIER *pAptQualifier) {
  qm::api_entry();
  if (!pAptType || !pAptQualifier) return E_INVALIDARG;
  *pAptType = APTTYPE_CURRENT;
  *pAptQualifier = APTTYPEQUALIFIER_NONE;
  const apartment_ptr apt = current_apartment_ptr();
  if (!apt) {
    if (live_mta()) {
      *pAptType = APTTYPE_MTA;
      *pAptQualifier = APTTYPEQUALIFIER_IMPLICIT_MTA;
      return S_OK;
    }
    return CO_E_NOTINITIALIZED;
  }
  if (!apt->is_sta()) *pAptType = APTTYPE_MTA;
  else *pAptType = main_sta() == apt ? APTTYPE_MAINSTA : APTTYPE_STA;
  return S_OK;
}

WINOLEAPI_(DWORD) CoGetCurrentProcess(void) {
  qm::api_entry();
  // A number unique to this process among those of the machine's recent
  // processes: Windows' contract, met by the process id.
  return GetCurrentProcessId();
}
