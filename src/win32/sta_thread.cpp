#include "quillmere/jni/sta_thread.h"

#include <mutex>
#include <vector>

#include "quillmere/jni/com_error.h"
#include "quillmere/jni/trace.h"

namespace quillmere::jni {

std::atomic<STAThread *> STAThread::instance_{nullptr};

namespace {

// How long process end waits for the apartment thread to leave. The thread
// makes no JNI call once the process ends, so it normally takes no time;
// the limit only guards against a peer that never returns.
constexpr DWORD process_end_wait_ms = 5000;

HRESULT initialize_apartment() { return CoInitialize(nullptr); }
std::atomic<apartment_initializer> apartment_init{&initialize_apartment};

std::mutex &creation_lock() {
  static std::mutex lock;
  return lock;
}

bool is_request(UINT message) { return message >= WM_STA_CREATE && message <= WM_STA_FACTORY; }

// Makes sure the calling thread has a message queue.
void ensure_queue() {
  MSG m;
  PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

DWORD requester_of(WPARAM wparam) { return static_cast<DWORD>(wparam & 0xFFFFFFFFu); }
WPARAM hresult_param(HRESULT hr) { return static_cast<WPARAM>(static_cast<LONG_PTR>(hr)); }

}  // namespace

apartment_initializer set_apartment_initializer(apartment_initializer init) noexcept {
  return apartment_init.exchange(init ? init : &initialize_apartment);
}

STAThread::java_scope::java_scope(STAThread &sta) noexcept : sta_(sta) {
  // Announce first, then look: shutdown sets the flag first, then looks at
  // the count, so one of the two always sees the other.
  sta_.in_java_.fetch_add(1);
  entered_ = !sta_.process_ending_.load();
  if (!entered_) sta_.in_java_.fetch_sub(1);
}

STAThread::java_scope::~java_scope() {
  if (!entered_) return;
  sta_.java_runs_.fetch_add(1);
  sta_.in_java_.fetch_sub(1);
}

STAThread *STAThread::instance(JavaVM *vm, HRESULT *why_not) {
  if (STAThread *sta = current()) return sta;
  std::lock_guard<std::mutex> guard(creation_lock());
  if (STAThread *sta = current()) return sta;
  auto *sta = new STAThread(vm);
  if (!sta->started_) {
    // The thread gave up (or never ran) and has ended: nothing uses it.
    sta->join(INFINITE);
    if (why_not) *why_not = sta->start_result_;
    delete sta;
    return nullptr;
  }
  instance_.store(sta, std::memory_order_release);
  return sta;
}

void STAThread::shutdown(bool process_ending) noexcept {
  STAThread *sta = current();
  if (!sta) return;
  sta->request_stop(process_ending);
  // At process end the instance stays allocated: threads still inside a
  // native may hold it; their requests now fail at once.
  if (process_ending && sta->in_java_.load() != 0) return;  // blocked in a JVM that is going away
  if (!sta->join(process_ending ? process_end_wait_ms : INFINITE)) {
    OutputDebugStringA("vkj_jni: the apartment thread did not stop in time\n");
    return;
  }
  sta->git_.reset();
  if (!process_ending) {
    // An unload: nothing runs in the library any more.
    instance_.store(nullptr);
    delete sta;
  }
}

STAThread::STAThread(JavaVM *vm) : vm_(vm) {
  ready_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (ready_ && stop_) thread_.reset(CreateThread(nullptr, 0, thread_main, this, 0, nullptr));
  if (!thread_) {
    start_result_ = HRESULT_FROM_WIN32(GetLastError());
    return;
  }
  // The thread sets the ready event once its GIT exists, and also when it
  // gives up because COM could not be initialised; its end counts too.
  const HANDLE waits[2] = {ready_.get(), thread_.get()};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  ready_.reset();
}

void STAThread::request_stop(bool process_ending) noexcept {
  if (process_ending) process_ending_.store(true);
  stopping_.store(true);
  if (stop_) SetEvent(stop_.get());
}

bool STAThread::join(DWORD milliseconds) noexcept {
  return !thread_ || WaitForSingleObject(thread_.get(), milliseconds) == WAIT_OBJECT_0;
}

DWORD WINAPI STAThread::thread_main(LPVOID self) {
  try {
    static_cast<STAThread *>(self)->run();
  } catch (...) {
    // An error escaping the thread ends it without a report.
  }
  return 0;
}

void STAThread::run() {
  ensure_queue();
  JNIEnv *env = nullptr;
  if (vm_ && vm_->AttachCurrentThreadAsDaemon(reinterpret_cast<void **>(&env), nullptr) == JNI_OK) env_ = env;
  thread_id_.store(GetCurrentThreadId(), std::memory_order_release);

  start_result_ = apartment_init.load()();
  if (SUCCEEDED(start_result_)) {
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable, git_.put_void());
    started_ = true;
    SetEvent(ready_.get());
    serve_until_stopped();
    refuse_queued_requests();
    CoUninitialize();
  } else {
    SetEvent(ready_.get());  // the constructor sees started_ == false
  }
  if (env_) {
    java_scope scope(*this);
    if (scope.entered()) vm_->DetachCurrentThread();
  }
  // This thread may end with the process, when no DLL_THREAD_DETACH comes.
  trace_thread_detach();
}

void STAThread::serve_until_stopped() {
  unsigned reported_runs = java_runs_.load();
  for (;;) {
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(1, stop_.address(), INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return;
    MSG m;
    while (!stopping_.load(std::memory_order_relaxed) && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Requests are thread messages; COM's calls arrive for its window, and
      // a window message with a request's id is not a request.
      if (m.hwnd == nullptr) on_message(m.message, m.wParam, m.lParam);
      DispatchMessageW(&m);
      if (java_runs_.load() != reported_runs) {
        report_pending_java_exception();
        reported_runs = java_runs_.load();
      }
    }
    if (stopping_.load(std::memory_order_relaxed)) return;
  }
}

void STAThread::report_pending_java_exception() noexcept {
  if (!env_) return;
  java_scope scope(*this);
  if (scope.entered() && env_->ExceptionCheck()) {
    env_->ExceptionDescribe();
    env_->ExceptionClear();
  }
}

// Answers every request still queued with its failure result, so that no
// requester waits for ever; a stream to register is released unread. Calls
// into the apartment that are already queued are still served.
void STAThread::refuse_queued_requests() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.hwnd != nullptr) {
      DispatchMessageW(&m);
      continue;
    }
    if (!is_request(m.message)) continue;
    if (m.message == WM_STA_REGISTER && m.lParam) {
      com_ptr<IUnknown> unread;
      CoGetInterfaceAndReleaseStream(reinterpret_cast<IStream *>(m.lParam), IID_IUnknown, unread.put_void());
    }
    const DWORD requester = requester_of(m.wParam);
    if (requester == 0) continue;
    const bool has_status = m.message == WM_STA_CREATE || m.message == WM_STA_FACTORY;
    PostThreadMessageW(requester, m.message + 10, has_status ? hresult_param(E_ABORT) : 0, 0);
  }
}

// The object's failure, or the GIT's when it cannot be registered there.
HRESULT STAThread::create_object(const CLSID *clsid, DWORD &cookie) {
  cookie = 0;
  try {
    com_ptr<IUnknown> object;
    HRESULT hr = clsid ? CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()) : E_POINTER;
    if (SUCCEEDED(hr)) hr = git_ ? git_->RegisterInterfaceInGlobal(object.get(), IID_IUnknown, &cookie) : E_UNEXPECTED;
    if (FAILED(hr)) cookie = 0;
    return hr;
  } catch (const com_error &e) {
    cookie = 0;
    return e.hresult();
  } catch (...) {
    cookie = 0;
    return E_UNEXPECTED;
  }
}

// Builds the factory's object and marshals it into a stream; the stream's
// reference is then the only one.
LONG_PTR STAThread::build_with_factory(ObjectFactory *factory, HRESULT &hr) {
  hr = E_POINTER;
  if (!factory) return 0;
  IStream *stream = nullptr;
  try {
    com_ptr<IUnknown> object;
    {
      java_scope scope(*this);  // factories build Java-facing objects
      if (!scope.entered()) {
        hr = E_ABORT;
        return 0;
      }
      object = com_ptr<IUnknown>::share(factory->create(env_));
    }
    hr = CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object.get(), &stream);
    if (FAILED(hr)) stream = nullptr;
    // Releasing `object` leaves the stream's reference, or destroys an
    // object that could not be marshalled.
  } catch (const com_error &e) {
    hr = e.hresult();
    stream = nullptr;
  } catch (...) {
    hr = E_UNEXPECTED;
    stream = nullptr;
  }
  return reinterpret_cast<LONG_PTR>(stream);
}

STAThread::outcome STAThread::perform(UINT message, LPARAM lparam) {
  switch (message) {
    case WM_STA_CREATE: {
      DWORD cookie = 0;
      const HRESULT hr = create_object(reinterpret_cast<const CLSID *>(lparam), cookie);
      return {hresult_param(hr), static_cast<LONG_PTR>(cookie)};
    }
    case WM_STA_REVOKE:
      // The result of the revocation is not used: an unknown cookie is fine.
      if (git_) git_->RevokeInterfaceFromGlobal(static_cast<DWORD>(lparam & 0xFFFFFFFF));
      return {0, 1};
    case WM_STA_REGISTER: {
      DWORD cookie = 0;
      com_ptr<IUnknown> object;
      if (lparam &&
          SUCCEEDED(CoGetInterfaceAndReleaseStream(reinterpret_cast<IStream *>(lparam), IID_IUnknown, object.put_void())) &&
          (!git_ || FAILED(git_->RegisterInterfaceInGlobal(object.get(), IID_IUnknown, &cookie))))
        cookie = 0;
      return {0, static_cast<LONG_PTR>(cookie)};
    }
    case WM_STA_FACTORY: {
      HRESULT hr = S_OK;
      const LONG_PTR stream = build_with_factory(reinterpret_cast<ObjectFactory *>(lparam), hr);
      return {hresult_param(hr), stream};
    }
    default:
      return {0, -1};
  }
}

LONG_PTR STAThread::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  const outcome done = perform(message, lparam);
  const DWORD requester = requester_of(wparam);
  if (is_request(message) && requester != 0)
    PostThreadMessageW(requester, message + 10, done.status, static_cast<LPARAM>(done.result));
  return done.result;
}

LONG_PTR STAThread::request(UINT message, LONG_PTR argument) { return try_request(message, argument).value_or(0); }

std::optional<LONG_PTR> STAThread::try_request(UINT message, LONG_PTR argument, WPARAM *status) {
  const DWORD self = GetCurrentThreadId();
  if (self == thread_id()) {
    const outcome done = perform(message, argument);
    if (status) *status = done.status;
    return done.result;
  }
  if (stopping_.load()) return std::nullopt;

  ensure_queue();
  if (!PostThreadMessageW(thread_id(), message, self, argument)) return std::nullopt;

  // Wait on the queue, not by spinning: window messages are dispatched as
  // they come (calls into this thread's apartment among them), other thread
  // messages are kept and posted again, in order, once the reply is in.
  std::vector<MSG> kept;
  LONG_PTR result = 0;
  for (bool answered = false; !answered;) {
    MSG m;
    while (!answered && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.hwnd == nullptr && m.message == message + 10) {
        result = m.lParam;
        if (status) *status = m.wParam;
        answered = true;
      } else if (m.hwnd != nullptr) {
        DispatchMessageW(&m);
      } else {
        kept.push_back(m);
      }
    }
    if (answered) break;
    // The apartment thread's end also ends the wait: nobody would answer.
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(1, thread_.address(), INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
  }
  for (const MSG &m : kept) PostThreadMessageW(self, m.message, m.wParam, m.lParam);
  return result;
}

}  // namespace quillmere::jni
