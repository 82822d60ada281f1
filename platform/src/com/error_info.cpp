// Error objects (CreateErrorInfo) and the per-thread error slot.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "com/thread_state.h"

namespace qm::com {

namespace {

using text = std::optional<std::u16string>;

// Copies up to the first null character. A null pointer gives no value, which stays distinct from
// an empty string: give_text later returns a null BSTR for the first and an allocated BSTR of
// length zero for the second.
text copy_text(LPOLESTR s) {
  if (!s) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t *>(s));
}

// Hands out a new BSTR, which the caller must free with SysFreeString. Text that was never set
// still counts as success, with a null BSTR, so a caller has to test the pointer as well as the
// result.
HRESULT give_text(const text &t, BSTR *out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!t) return S_OK;
  *out = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(t->data()), static_cast<UINT>(t->size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Free-threaded: one error object may be read by any thread it reaches.
class error_object final : public ICreateErrorInfo, public IErrorInfo, public IAgileObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // IID_IUnknown must give the same pointer whichever interface it is asked through, because COM
    // compares object identity that way. Each of the three bases brings its own IUnknown, so the
    // one under IErrorInfo is the fixed choice.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
      *ppv = static_cast<IErrorInfo *>(this);
    } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
      *ppv = static_cast<ICreateErrorInfo *>(this);
    } else if (IsEqualIID(riid, __uuidof(IAgileObject))) {
      *ppv = static_cast<IAgileObject *>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Acquire-release order lets the thread that reaches zero see what the other threads wrote
    // before it deletes the object. The count is kept in a local because refs_ is gone after the
    // delete.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
    std::lock_guard<std::mutex> lock(mu_);
    guid_ = rguid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) override { return set(source_, szSource); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) override { return set(description_, szDescription); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) override { return set(help_file_, szHelpFile); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override {
    std::lock_guard<std::mutex> lock(mu_);
    help_context_ = dwHelpContext;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID *pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mu_);
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR *pBstrSource) override { return get(source_, pBstrSource); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR *pBstrDescription) override { return get(description_, pBstrDescription); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR *pBstrHelpFile) override { return get(help_file_, pBstrHelpFile); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD *pdwHelpContext) override {
    if (!pdwHelpContext) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mu_);
    *pdwHelpContext = help_context_;
    return S_OK;
  }

 private:
  // Private, so that outside code ends the object through Release and not with a delete of its
  // own.
  ~error_object() = default;
  // The text is copied before the lock is taken, so a failed allocation leaves the old text in
  // place and no setter allocates its copy under the lock. The catch keeps exceptions from
  // crossing the COM interface.
  HRESULT set(text &field, LPOLESTR value) {
    try {
      text copy = copy_text(value);
      std::lock_guard<std::mutex> lock(mu_);
      field = std::move(copy);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  // The lock is held until the BSTR is filled, since a setter on another thread could otherwise
  // free the characters during the copy.
  HRESULT get(const text &field, BSTR *out) {
    std::lock_guard<std::mutex> lock(mu_);
    return give_text(field, out);
  }

  // Starts at one: that reference belongs to the creator, so CreateErrorInfo returns the new
  // object without an AddRef.
  std::atomic<ULONG> refs_{1};
  std::mutex mu_;
  GUID guid_ = GUID_NULL;
  text source_, description_, help_file_;
  DWORD help_context_ = 0;
};

}  // namespace

}  // namespace qm::com

using namespace qm::com;

WINOLEAUTAPI CreateErrorInfo(ICreateErrorInfo **pperrinfo) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = new (std::nothrow) error_object;
    return *pperrinfo ? S_OK : E_OUTOFMEMORY;
  });
}

WINOLEAUTAPI SetErrorInfo(ULONG dwReserved, IErrorInfo *perrinfo) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (dwReserved) return E_INVALIDARG;
    // The reference handed to the slot is taken before the swap. A null pointer is allowed and
    // leaves the thread without an error object.
    if (perrinfo) perrinfo->AddRef();
    replace_error_info(perrinfo);
    return S_OK;
  });
}

WINOLEAUTAPI GetErrorInfo(ULONG dwReserved, IErrorInfo **pperrinfo) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (dwReserved || !pperrinfo) return E_INVALIDARG;
    *pperrinfo = take_error_info();
    return *pperrinfo ? S_OK : S_FALSE;
  });
}
