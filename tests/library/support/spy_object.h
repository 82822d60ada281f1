// What the suites' spy peers share. A spy stands in for a component's class
// (its class object registered under the real CLSID on the apartment
// thread), writes down what it is called with and answers what the suite
// sets; when the suite sets a failure it fails as a component does, with an
// error object describing it.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/com_object.h"
#include "support/jvm.h"

namespace qmvk_test {

// Sets an error object with `description` on the calling thread and answers
// `failure`.
inline HRESULT fail_with_error_object(HRESULT failure, const std::u16string &description) {
  quillmere::jni::com_ptr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.put()))) {
    create->SetDescription(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(description.c_str())));
    quillmere::jni::com_ptr<IErrorInfo> info;
    create->QueryInterface(IID_IErrorInfo, info.put_void());
    SetErrorInfo(0, info.get());
  }
  return failure;
}

// A new BSTR holding `text`, every unit of it: what a spy hands out.
inline BSTR new_bstr(std::u16string_view text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), static_cast<UINT>(text.size()));
}

// A call as a spy's log writes it: `operation(a, b)`.
inline std::string call_line(const char *operation, std::initializer_list<std::string> arguments) {
  std::string line = std::string(operation) + "(";
  for (const std::string &argument : arguments) line += (line.back() == '(' ? "" : ", ") + argument;
  return line + ")";
}

// Writes `line` to the record's log, then fails as the record says (with
// its error object) or runs `fill`, which sets the results, and answers
// S_OK. `fill` runs with the record's lock held.
template <class Record, class Fill = void (*)()>
HRESULT note_call(Record &record, std::string line, Fill fill = [] {}) {
  std::lock_guard<std::mutex> guard(record.lock);
  record.log.push_back(std::move(line));
  if (FAILED(record.failure)) return fail_with_error_object(record.failure, record.failure_description);
  fill();
  return S_OK;
}

// A spy posing as `I` and as the interfaces `Extended...` I extends, called
// only through its own operations (IDispatch's answer E_NOTIMPL). It
// answers ISupportErrorInfo, supporting error information for I; a spy
// says otherwise through the two hooks.
template <class I, class... Extended>
class spy_object : public com_object<no_late_binding<I>, ISupportErrorInfo> {
  using base = com_object<no_late_binding<I>, ISupportErrorInfo>;

 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if ((IsEqualIID(iid, __uuidof(Extended)) || ... || false)) {
      *out = static_cast<I *>(this);
      this->AddRef();
      return S_OK;
    }
    if (IsEqualIID(iid, IID_ISupportErrorInfo) && !offers_error_info()) return E_NOINTERFACE;
    return base::QueryInterface(iid, out);
  }
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override { return supports_error_info(iid) ? S_OK : S_FALSE; }

 protected:
  // Whether ISupportErrorInfo is answered at all.
  virtual bool offers_error_info() { return true; }
  // The interfaces InterfaceSupportsErrorInfo answers S_OK for.
  virtual bool supports_error_info(REFIID iid) { return IsEqualIID(iid, __uuidof(I)); }
};

// The class object of a spy: a new Spy for every request.
template <class Spy> class spy_factory : public com_object<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (const HRESULT refused = refusal(); FAILED(refused)) return refused;
    return make<Spy>()->QueryInterface(iid, out);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 protected:
  // A failure answered instead of a new spy; S_OK makes one.
  virtual HRESULT refusal() { return S_OK; }
};

// Registers a Factory on the apartment thread under `clsid` for the rest of
// the process; `library`, the component the spy stands in for, is loaded
// first for the proxies of its interfaces.
template <class Factory> void register_spy_class(const char16_t *library, REFCLSID clsid) {
  LoadLibraryW(reinterpret_cast<LPCWSTR>(library));
  quillmere::jni::STAThread *sta = quillmere::jni::STAThread::instance(java_vm());
  run_on_apartment(*sta, [&](JNIEnv *) {
    DWORD cookie = 0;
    auto factory = make<Factory>();
    CoRegisterClassObject(clsid, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
}

}  // namespace qmvk_test
