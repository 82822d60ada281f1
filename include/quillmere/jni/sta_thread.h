// The apartment thread: one single-threaded COM apartment per process in
// which every peer lives. Other threads ask it, by thread messages, to
// create, register, revoke or build objects; it answers each request with a
// reply message (the request's id plus 10).
#pragma once
#include <jni.h>
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <optional>

#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/handle.h"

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

  // Brackets Java code run on the apartment thread. Once the process is
  // ending it is not entered (the JVM may be gone, and a JNI call would then
  // block for ever); after a message whose handling entered one, the loop
  // reports and clears a Java exception left pending.
  class java_scope {
   public:
    explicit java_scope(STAThread &sta) noexcept;
    ~java_scope();
    java_scope(const java_scope &) = delete;
    java_scope &operator=(const java_scope &) = delete;
    bool entered() const noexcept { return entered_; }

   private:
    STAThread &sta_;
    bool entered_;
  };

  // The one instance, started on first use with `vm`; null when the
  // apartment thread could not start (COM could not be initialised there),
  // and then *why_not, when given, holds the reason.
  static STAThread *instance(JavaVM *vm, HRESULT *why_not = nullptr);
  // The instance if it exists (never starts it).
  static STAThread *current() noexcept { return instance_.load(std::memory_order_acquire); }
  // Stops the apartment thread: at process end (no JNI call is made any more)
  // or when the library is unloaded from a process that goes on (the thread
  // detaches from the JVM and the instance is freed).
  static void shutdown(bool process_ending) noexcept;

  // Performs one request on behalf of the calling thread and returns its
  // result (0 when it could not be delivered); directly when called on the
  // apartment thread itself.
  LONG_PTR request(UINT message, LONG_PTR argument);
  // The same, but empty when the request never reached the apartment
  // thread: the argument then still belongs to the caller. *status, when
  // given, receives the reply's status (create and factory: the HRESULT).
  std::optional<LONG_PTR> try_request(UINT message, LONG_PTR argument, WPARAM *status = nullptr);
  // The apartment side of one message: does the work, replies to the
  // requester named by the low 32 bits of wparam when it is not 0.
  LONG_PTR on_message(UINT message, WPARAM wparam, LPARAM lparam);

  IGlobalInterfaceTable *git() const noexcept { return git_.get(); }
  DWORD thread_id() const noexcept { return thread_id_.load(std::memory_order_acquire); }
  JNIEnv *env() const noexcept { return env_; }

  // The two halves of shutdown, exposed for tests of the stop: the loop
  // leaves before its next message; then the wait for the thread's end
  // (false when it has not ended in time).
  void request_stop(bool process_ending) noexcept;
  bool join(DWORD milliseconds) noexcept;

  STAThread(const STAThread &) = delete;
  STAThread &operator=(const STAThread &) = delete;

 private:
  explicit STAThread(JavaVM *vm);
  ~STAThread() = default;
  static DWORD WINAPI thread_main(LPVOID self);
  void run();
  void serve_until_stopped();
  void refuse_queued_requests();
  void report_pending_java_exception() noexcept;
  // A request's work and what its reply carries (wParam, lParam).
  struct outcome {
    WPARAM status;
    LONG_PTR result;
  };
  outcome perform(UINT message, LPARAM lparam);
  HRESULT create_object(const CLSID *clsid, DWORD &cookie);
  LONG_PTR build_with_factory(ObjectFactory *factory, HRESULT &hr);

  static std::atomic<STAThread *> instance_;

  win_handle thread_;
  std::atomic<DWORD> thread_id_{0};
  win_handle ready_;
  win_handle stop_;
  com_ptr<IGlobalInterfaceTable> git_;
  JavaVM *vm_;
  JNIEnv *env_ = nullptr;
  bool started_ = false;                  // the apartment is initialised and serving
  HRESULT start_result_ = E_UNEXPECTED;   // why it is not, when it is not
  std::atomic<bool> stopping_{false};     // the loop leaves before its next message
  std::atomic<bool> process_ending_{false};  // no JNI call any more
  std::atomic<int> in_java_{0};           // java_scopes entered and not yet left
  std::atomic<unsigned> java_runs_{0};    // java_scopes left
};

// The apartment's COM initialisation (CoInitialize). Replaceable so that a
// failure to initialise can be exercised; returns the previous one.
using apartment_initializer = HRESULT (*)();
apartment_initializer set_apartment_initializer(apartment_initializer init) noexcept;

}  // namespace quillmere::jni
