// Helpers of the COM suites: Win32 and COM only, so that the portable
// suites also build as Win32 programs.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace comtest {

// One COM initialisation of the calling thread, balanced when it goes.
class com_init {
 public:
  explicit com_init(DWORD model) : hr_(CoInitializeEx(nullptr, model)) {}
  ~com_init() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  com_init(const com_init &) = delete;
  com_init &operator=(const com_init &) = delete;
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

// An owning interface pointer.
template <class T> class com_ptr {
 public:
  com_ptr() = default;
  com_ptr(const com_ptr &o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  com_ptr &operator=(com_ptr o) {
    std::swap(p_, o.p_);
    return *this;
  }
  ~com_ptr() { reset(); }
  static com_ptr adopt(T *p) {
    com_ptr r;
    r.p_ = p;
    return r;
  }
  void reset() {
    if (T *p = std::exchange(p_, nullptr)) p->Release();
  }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T **put() {
    reset();
    return &p_;
  }
  void **put_void() { return reinterpret_cast<void **>(put()); }
  T *detach() { return std::exchange(p_, nullptr); }

 private:
  T *p_ = nullptr;
};

// A thread that is a single-threaded apartment serving its message loop;
// jobs given to run() execute there.
class sta_thread {
 public:
  sta_thread() {
    std::promise<DWORD> started;
    auto id = started.get_future();
    thread_ = std::thread([this, &started] { main(started); });
    id_ = id.get();
  }
  ~sta_thread() { stop(); }
  sta_thread(const sta_thread &) = delete;
  sta_thread &operator=(const sta_thread &) = delete;

  DWORD id() const { return id_; }

  // Runs f on the thread; the caller blocks until it has run.
  template <class F> auto run(F f) -> decltype(f()) {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto result = task->get_future();
    post([task] { (*task)(); });
    return result.get();
  }
  // Queues f for the thread and returns at once.
  void post(std::function<void()> f) {
    auto *job = new std::function<void()>(std::move(f));
    if (!PostThreadMessageW(id_, job_message, 0, reinterpret_cast<LPARAM>(job))) delete job;
  }
  // Ends the loop; the thread uninitialises COM and ends.
  void stop() {
    if (!thread_.joinable()) return;
    post([] { PostQuitMessage(0); });
    thread_.join();
  }

 private:
  static constexpr UINT job_message = WM_APP + 77;

  void main(std::promise<DWORD> &started) {
    MSG m;
    PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // a queue before anyone posts
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    started.set_value(GetCurrentThreadId());
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      if (m.hwnd == nullptr && m.message == job_message) {
        std::unique_ptr<std::function<void()>> job(reinterpret_cast<std::function<void()> *>(m.lParam));
        (*job)();
        continue;
      }
      DispatchMessageW(&m);
    }
    // Jobs still queued are dropped with their memory.
    while (PeekMessageW(&m, nullptr, job_message, job_message, PM_REMOVE))
      delete reinterpret_cast<std::function<void()> *>(m.lParam);
    CoUninitialize();
  }

  std::thread thread_;
  DWORD id_ = 0;
};

// Runs f on a new thread that is in the MTA for the call.
template <class F> auto in_mta(F f) -> decltype(f()) {
  using R = decltype(f());
  std::packaged_task<R()> task([&f] {
    com_init init(COINIT_MULTITHREADED);
    return f();
  });
  auto result = task.get_future();
  std::thread t(std::move(task));
  t.join();
  return result.get();
}

// A dispatch object that records where it is called and answers Invoke
// with a behaviour of the test's choice.
class dispatch_object : public IDispatch, public ISupportErrorInfo {
 public:
  using behaviour = std::function<HRESULT(DISPID, WORD, DISPPARAMS *, VARIANT *)>;
  explicit dispatch_object(behaviour b = nullptr) : behaviour_(std::move(b)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch *>(this);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
      *ppv = static_cast<ISupportErrorInfo *>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      released_on_ = GetCurrentThreadId();
      if (on_destroy) on_destroy(released_on_);
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT cNames, LCID, DISPID *rgDispId) override {
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = static_cast<DISPID>(100 + i);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                                   EXCEPINFO *, UINT *) override {
    invoked_on = GetCurrentThreadId();
    ++calls;
    return behaviour_ ? behaviour_(member, flags, params, result) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, IID_IDispatch) ? S_OK : S_FALSE;
  }

  std::atomic<DWORD> invoked_on{0};
  std::atomic<int> calls{0};
  std::function<void(DWORD)> on_destroy;

 private:
  virtual ~dispatch_object() = default;
  std::atomic<ULONG> refs_{1};
  DWORD released_on_ = 0;
  behaviour behaviour_;
};

// Invokes member 0 as a method with the given arguments (last first).
inline HRESULT call(IDispatch *d, VARIANT *args = nullptr, UINT count = 0, VARIANT *result = nullptr,
                    DISPID member = 0) {
  DISPPARAMS params{args, nullptr, count, 0};
  return d->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

// Whether the process runs under Wine (where some answers differ).
inline bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(TEXT("ntdll.dll"));
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace comtest
