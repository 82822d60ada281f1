#include "quillmere/jni/sta_thread.h"

#include <memory>
#include <mutex>
#include <vector>

#include "quillmere/jni/com_error.h"

namespace quillmere::jni {

std::atomic<STAThread *> STAThread::instance_{nullptr};

// Stops the apartment thread when the process ends (a static destructor,
// so after DllMain's DLL_PROCESS_DETACH).
struct sta_thread_owner {
  ~sta_thread_owner() {
    if (STAThread *sta = STAThread::instance_.exchange(nullptr)) {
      sta->exiting_ = true;
      delete sta;
    }
  }
};
static sta_thread_owner owner;

namespace {

std::mutex &creation_lock() {
  static std::mutex *m = new std::mutex;
  return *m;
}

bool is_request(UINT message) { return message >= WM_STA_CREATE && message <= WM_STA_FACTORY; }

// Makes sure the calling thread has a message queue.
void ensure_queue() {
  MSG m;
  PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

}  // namespace

STAThread *STAThread::instance(JavaVM *vm) {
  if (STAThread *sta = current()) return sta;
  std::lock_guard<std::mutex> guard(creation_lock());
  if (STAThread *sta = current()) return sta;
  std::unique_ptr<STAThread> sta(new STAThread(vm));
  if (!sta->started_) return nullptr;  // its destructor joins the thread that gave up
  instance_.store(sta.get(), std::memory_order_release);
  return sta.release();
}

STAThread::STAThread(JavaVM *vm) : vm_(vm) {
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ready_ || !stop_) return;
  thread_ = CreateThread(nullptr, 0, thread_main, this, 0, nullptr);
  if (!thread_) return;
  // The thread sets the ready event once its GIT exists, and also when it
  // gives up (COM could not be initialised), so this never waits for ever.
  const HANDLE waits[2] = {ready_, thread_};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  CloseHandle(ready_);
  ready_ = nullptr;
}

STAThread::~STAThread() {
  if (stop_) {
    SetEvent(stop_);
    if (thread_) {
      // At process end the thread may be held by a JVM that is going away;
      // never wait on it for long then.
      const DWORD limit = exiting_ ? 2000 : INFINITE;
      WaitForSingleObject(thread_, limit);
    }
  }
  if (!finished_ && thread_) {
    // Still running: leave it what it uses.
    (void)git_.detach();
    return;
  }
  if (thread_) CloseHandle(thread_);
  if (stop_) CloseHandle(stop_);
  if (ready_) CloseHandle(ready_);
  git_.reset();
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
  thread_id_ = GetCurrentThreadId();

  const HRESULT init = CoInitialize(nullptr);
  if (SUCCEEDED(init)) {
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable, git_.put_void());
    started_ = true;
    SetEvent(ready_);

    for (;;) {
      const DWORD woke = MsgWaitForMultipleObjectsEx(1, &stop_, INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
      if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        // Requests are thread messages; COM's calls arrive for its window.
        if (m.hwnd == nullptr) on_message(m.message, m.wParam, m.lParam);
        DispatchMessageW(&m);
        report_pending_java_exception();
      }
    }
    refuse_queued_requests();
    CoUninitialize();
  } else {
    SetEvent(ready_);  // the constructor sees started_ == false
  }
  if (env_ && !exiting_) vm_->DetachCurrentThread();
  finished_ = true;
}

void STAThread::report_pending_java_exception() noexcept {
  if (env_ && !exiting_ && env_->ExceptionCheck()) {
    env_->ExceptionDescribe();
    env_->ExceptionClear();
  }
}

// Answers every request still queued with its failure result, so that no
// requester waits for ever; a stream to register is released unread.
void STAThread::refuse_queued_requests() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.hwnd != nullptr || !is_request(m.message)) continue;
    if (m.message == WM_STA_REGISTER && m.lParam) {
      com_ptr<IUnknown> unread;
      CoGetInterfaceAndReleaseStream(reinterpret_cast<IStream *>(m.lParam), IID_IUnknown, unread.put_void());
    }
    const auto requester = static_cast<DWORD>(m.wParam & 0xFFFFFFFFu);
    if (requester == 0) continue;
    const WPARAM status = m.message == WM_STA_CREATE ? static_cast<WPARAM>(static_cast<LONG_PTR>(E_ABORT)) : 0;
    PostThreadMessageW(requester, m.message + 10, status, 0);
  }
}

LONG_PTR STAThread::create_object(DWORD requester, const CLSID *clsid) {
  HRESULT hr = S_OK;
  DWORD cookie = 0;
  try {
    com_ptr<IUnknown> object;
    hr = clsid ? CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()) : E_POINTER;
    if (FAILED(hr)) throw com_error(hr);
    if (git_ && FAILED(git_->RegisterInterfaceInGlobal(object.get(), IID_IUnknown, &cookie))) cookie = 0;
  } catch (const com_error &e) {
    hr = e.hresult();
    cookie = 0;
  } catch (...) {
    cookie = 0;
  }
  if (requester != 0)
    PostThreadMessageW(requester, WM_STA_CREATE_REPLY, static_cast<WPARAM>(static_cast<LONG_PTR>(hr)), static_cast<LPARAM>(cookie));
  return cookie;
}

LONG_PTR STAThread::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  const auto requester = static_cast<DWORD>(wparam & 0xFFFFFFFFu);
  auto reply = [requester](UINT id, WPARAM w, LONG_PTR result) {
    if (requester != 0) PostThreadMessageW(requester, id, w, static_cast<LPARAM>(result));
    return result;
  };
  switch (message) {
    case WM_STA_CREATE:
      return create_object(requester, reinterpret_cast<const CLSID *>(lparam));
    case WM_STA_REVOKE: {
      LONG_PTR result = 1;
      try {
        if (git_) git_->RevokeInterfaceFromGlobal(static_cast<DWORD>(lparam & 0xFFFFFFFF));
      } catch (...) {
        result = 0;
      }
      return reply(WM_STA_REVOKE_REPLY, 0, result);
    }
    case WM_STA_REGISTER: {
      DWORD cookie = 0;
      try {
        com_ptr<IUnknown> object;
        if (lparam &&
            SUCCEEDED(CoGetInterfaceAndReleaseStream(reinterpret_cast<IStream *>(lparam), IID_IUnknown, object.put_void())) &&
            git_ && FAILED(git_->RegisterInterfaceInGlobal(object.get(), IID_IUnknown, &cookie)))
          cookie = 0;
      } catch (...) {
        cookie = 0;
      }
      return reply(WM_STA_REGISTER_REPLY, 0, cookie);
    }
    case WM_STA_FACTORY: {
      HRESULT hr = E_POINTER;
      IStream *stream = nullptr;
      try {
        if (auto *factory = reinterpret_cast<ObjectFactory *>(lparam)) {
          IUnknown *object = factory->create(env_);
          hr = CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object, &stream);
          if (FAILED(hr)) stream = nullptr;
        }
      } catch (const com_error &e) {
        hr = e.hresult();
        stream = nullptr;
      } catch (...) {
        hr = E_UNEXPECTED;
        stream = nullptr;
      }
      return reply(WM_STA_FACTORY_REPLY, static_cast<WPARAM>(static_cast<LONG_PTR>(hr)), reinterpret_cast<LONG_PTR>(stream));
    }
    default:
      return -1;
  }
}

LONG_PTR STAThread::request(UINT message, LONG_PTR argument) {
  if (GetCurrentThreadId() == thread_id_) return on_message(message, 0, argument);

  ensure_queue();
  if (!PostThreadMessageW(thread_id_, message, GetCurrentThreadId(), argument)) return 0;

  // Wait on the queue, not by spinning: window messages are dispatched as
  // they come (calls into this thread's apartment among them), other thread
  // messages are kept and posted again, in order, once the reply is in.
  std::vector<MSG> kept;
  LONG_PTR result = 0;
  bool answered = false;
  while (!answered) {
    MSG m;
    while (!answered && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.hwnd == nullptr && m.message == message + 10) {
        result = m.lParam;
        answered = true;
      } else if (m.hwnd != nullptr) {
        DispatchMessageW(&m);
      } else {
        kept.push_back(m);
      }
    }
    if (answered) break;
    // The apartment thread's end also ends the wait: nobody would answer.
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &thread_, INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
  }
  const DWORD self = GetCurrentThreadId();
  for (const MSG &m : kept) PostThreadMessageW(self, m.message, m.wParam, m.lParam);
  return result;
}

}  // namespace quillmere::jni
