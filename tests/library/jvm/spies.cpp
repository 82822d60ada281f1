/*
 * Two COM spies stand in for the library's Hash and Key: they answer from one process-wide record
 * and note in it what they are called with. A suite sets the answers before a call and reads the
 * record after it. Every operation asks for the suite's failure first and touches the record only
 * when there is none, so a refused call leaves no trace. The record's lock is taken anew for each
 * step, because the operations run on the apartment thread while the suite works on its own.
 */
#include "jvm/spies.h"

#include "support/spy_object.h"

using namespace QmSigCOMLib;

namespace qmvk_test {

// The vectors hold plain VARIANTs, which free nothing by themselves, so their contents are cleared
// before the vectors are emptied.
void spy_record::reset() {
  std::lock_guard<std::mutex> guard(lock);
  for (VARIANT &v : added) VariantClear(&v);
  for (VARIANT &v : key_material) VariantClear(&v);
  created_on.clear();
  added.clear();
  types_set.clear();
  key_material.clear();
  clears = 0;
  type = 4;
  digest.clear();
  null_digest = false;
  failure = S_OK;
  failure_description.clear();
  supports_error_info = true;
}

// The record is never deleted, so a spy object released late in the process still finds it.
spy_record &spies() {
  static spy_record *record = new spy_record;
  return *record;
}

namespace {

// A spy of interface I: its creation is noted, error information is offered
// as the suite says, and every operation first answers the failure the
// suite sets.
template <class I> class spy_base : public spy_object<I> {
 public:
  spy_base() {
    std::lock_guard<std::mutex> guard(spies().lock);
    spies().created_on.push_back(GetCurrentThreadId());
  }

 protected:
  // The failure set by the suite, with its error object; S_OK when none.
  HRESULT failure() {
    // The lock ends with this method and the operation takes it again afterwards; calling this
    // with the lock held would lock a std::mutex twice on one thread. A success code such as
    // S_FALSE counts as no failure.
    std::lock_guard<std::mutex> guard(spies().lock);
    if (SUCCEEDED(spies().failure)) return S_OK;
    return fail_with_error_object(spies().failure, spies().failure_description);
  }

 private:
  bool offers_error_info() override {
    std::lock_guard<std::mutex> guard(spies().lock);
    return spies().supports_error_info;
  }
};

class spy_hash final : public spy_base<IHash> {
 public:
  STDMETHODIMP get_Type(LONG *type) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    *type = spies().type;
    return S_OK;
  }
  STDMETHODIMP put_Type(LONG type) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    spies().types_set.push_back(type);
    return S_OK;
  }
  // null_digest wins over digest: the answer is then a null BSTR, still with S_OK.
  STDMETHODIMP get_Hash(BSTR *digest) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    *digest = spies().null_digest ? nullptr : new_bstr(spies().digest);
    return S_OK;
  }
  STDMETHODIMP Add(VARIANT value) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    // The caller keeps its VARIANT, so the record needs a copy that outlives the call; reset()
    // frees it.
    spies().added.push_back(copy_of(value));
    return S_OK;
  }
  STDMETHODIMP Clear() override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    ++spies().clears;
    return S_OK;
  }
};

class spy_key final : public spy_base<IKey> {
 public:
  STDMETHODIMP get_Type(LONG *type) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    *type = spies().type;
    return S_OK;
  }
  STDMETHODIMP Set(LONG type, VARIANT material) override {
    if (HRESULT hr = failure(); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(spies().lock);
    spies().types_set.push_back(type);
    spies().key_material.push_back(copy_of(material));
    return S_OK;
  }
};

}  // namespace

void put_spies_in_place() {
  register_spy_class<spy_factory<spy_hash>>(QMVK_TEST_SIGNATURE_LIBRARY, CLSID_Hash);
  register_spy_class<spy_factory<spy_key>>(QMVK_TEST_SIGNATURE_LIBRARY, CLSID_Key);
}

}  // namespace qmvk_test
