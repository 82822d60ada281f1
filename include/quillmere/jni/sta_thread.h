// The apartment thread: one single-threaded COM apartment per process in
// which every peer lives. Other threads ask it, by thread messages, to
// create, register, revoke or build objects; it answers each request with a
// reply message (the request's id plus 10).
#pragma once
#include <jni.h>
#include <windows.h>
#include <objbase.h>

#include <atomic>

#include "quillmere/jni/com_ptr.h"

namespace quillmere::jni {

constexpr UINT WM_STA_CREATE = WM_USER + 11;    // lParam: const CLSID *
constexpr UINT WM_STA_REVOKE = WM_USER + 12;    // lParam: GIT cookie
constexpr UINT WM_STA_REGISTER = WM_USER + 13;  // lParam: IStream * holding a marshalled IUnknown
constexpr UINT WM_STA_FACTORY = WM_USER + 14;   // lParam: STAThread::ObjectFactory *
constexpr UINT WM_STA_CREATE_REPLY = WM_STA_CREATE + 10;
constexpr UINT WM_STA_REVOKE_REPLY = WM_STA_REVOKE + 10;
constexpr UINT WM_STA_REGISTER_REPLY = WM_STA_REGISTER + 10;
constexpr UINT WM_STA_FACTORY_REPLY = WM_STA_FACTORY + 10;

class STAThread {
 public:
  // Builds an object on the apartment thread. The returned object holds no
  // reference for the caller: the marshalling stream takes the one that
  // keeps it alive.
  class ObjectFactory {
   public:
    virtual IUnknown *create(JNIEnv *env) = 0;

   protected:
    ~ObjectFactory() = default;
  };

  // The one instance, started on first use with `vm`; null when the
  // apartment thread could not start.
  static STAThread *instance(JavaVM *vm);
  // The instance if it exists (never starts it).
  static STAThread *current() noexcept { return instance_.load(std::memory_order_acquire); }

  // Performs one request on behalf of the calling thread and returns its
  // result; directly when called on the apartment thread itself.
  LONG_PTR request(UINT message, LONG_PTR argument);
  // The apartment side of one message: does the work, replies to the
  // requester named by the low 32 bits of wparam when it is not 0.
  LONG_PTR on_message(UINT message, WPARAM wparam, LPARAM lparam);
  LONG_PTR create_object(DWORD requester, const CLSID *clsid);

  IGlobalInterfaceTable *git() const noexcept { return git_.get(); }
  DWORD thread_id() const noexcept { return thread_id_; }

  ~STAThread();
  STAThread(const STAThread &) = delete;
  STAThread &operator=(const STAThread &) = delete;

 private:
  explicit STAThread(JavaVM *vm);
  static DWORD WINAPI thread_main(LPVOID self);
  void run();
  void refuse_queued_requests();
  void report_pending_java_exception() noexcept;
  friend struct sta_thread_owner;

  static std::atomic<STAThread *> instance_;

  HANDLE thread_ = nullptr;
  std::atomic<DWORD> thread_id_{0};
  HANDLE ready_ = nullptr;
  HANDLE stop_ = nullptr;
  com_ptr<IGlobalInterfaceTable> git_;
  JavaVM *vm_;
  JNIEnv *env_ = nullptr;
  std::atomic<bool> started_{false};    // the apartment is initialised and serving
  std::atomic<bool> exiting_{false};    // the process is ending: no JNI calls any more
  std::atomic<bool> finished_{false};   // the thread has left everything it uses
};

}  // namespace quillmere::jni
