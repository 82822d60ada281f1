// The event pumping natives of com.quillmere.signature.WizCtl: processEvents
// keeps the calling Java thread waiting on the control's wizard event while
// it pumps the thread's own messages and watches for Java interruption;
// endProcessEvents detaches the sink, resets the control and releases the
// waiting threads. The wizard event is only waited on and set here, never
// reset: it belongs to the control.
#include "quillmere/jni/natives.h"
#include "quillmere/jni/local_ref.h"
#include "quillmere/jni/wizctl_events.h"

using namespace quillmere::jni;
using namespace QmWizCOMLib;

namespace {

// How late an interruption of the waiting thread is noticed at most.
constexpr DWORD poll_interval_ms = 100;
constexpr DWORD wake_mask = QS_ALLINPUT | QS_ALLPOSTMESSAGE;

// Polls Thread.interrupted() and the thread's pending Java exception.
class interrupted_checker {
 public:
  interrupted_checker() = default;
  interrupted_checker(const interrupted_checker &) = delete;
  interrupted_checker &operator=(const interrupted_checker &) = delete;

  // The Java members; false, with the exception raised, when one is missing.
  bool init(JNIEnv *env) {
    env_ = env;
    thread_ = local_ref<jclass>(env, env->FindClass("java/lang/Thread"));
    if (!thread_) return missing(OLESTR("unable to find java/lang/Thread"));
    interrupted_ = env->GetStaticMethodID(thread_.get(), "interrupted", "()Z");
    if (!interrupted_) return missing(OLESTR("unable to find Thread::interrupted()"));
    interrupted_exception_ = local_ref<jclass>(env, env->FindClass("java/lang/InterruptedException"));
    if (!interrupted_exception_) return missing(OLESTR("unable to find java/lang/InterruptedException"));
    return true;
  }

  // True when waiting must stop: a Java exception is pending (a dispatched
  // message raised it; it stays), or the thread was interrupted (the status
  // is cleared and an InterruptedException raised).
  bool check() {
    if (env_->ExceptionCheck()) {
      QM_TRACE(TraceRecordKind::information, << "ExceptionCheck() signalled");
      return true;
    }
    const jboolean interrupted = env_->CallStaticBooleanMethod(thread_.get(), interrupted_);
    if (env_->ExceptionCheck()) return true;
    if (interrupted) {
      QM_TRACE(TraceRecordKind::information, << "Thread::interrupted()");
      env_->ThrowNew(interrupted_exception_.get(), "");
      return true;
    }
    return false;
  }

 private:
  bool missing(const WCHAR *message) {
    env_->ExceptionClear();  // the lookup's own error gives way to the message
    throw_java_exception(env_, OLESTR("%ls"), message);
    return false;
  }

  JNIEnv *env_ = nullptr;
  local_ref<jclass> thread_;
  local_ref<jclass> interrupted_exception_;
  jmethodID interrupted_ = nullptr;
};

// Waits until the wizard event is set, the checker says stop, or the wait
// fails (raised as a Win32 error).
void wait_for_events(JNIEnv *env, HANDLE wizard_event, interrupted_checker &checker) {
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &wizard_event, poll_interval_ms, wake_mask, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) {
      QM_TRACE(TraceRecordKind::information, << "event signaled");
      return;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
      QM_TRACE(TraceRecordKind::detail, << "messages waiting");
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
        if (WaitForSingleObject(wizard_event, 0) == WAIT_OBJECT_0) {
          QM_TRACE(TraceRecordKind::information, << "event signaled");
          return;
        }
        if (checker.check()) return;
      }
      QM_TRACE(TraceRecordKind::detail, << "messages processed");
      continue;
    }
    if (woke == WAIT_TIMEOUT) {
      if (checker.check()) return;
      continue;
    }
    const HRESULT why = HRESULT_FROM_WIN32(GetLastError());
    QM_TRACE(TraceRecordKind::warning, << "timout or error");
    throw_java_exception(env, OLESTR("Win32 error: hresult %#08x"), static_cast<unsigned int>(why));
    return;
  }
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_processEvents(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    const HANDLE wizard_event = get_event_handle(control.get());
    if (!wizard_event) {
      throw_java_exception(env, OLESTR("internal error, no event handle"));
      return;
    }
    interrupted_checker checker;
    if (!checker.init(env)) return;
    wait_for_events(env, wizard_event, checker);
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_endProcessEvents(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    control.check(control->SetEventHandler(nullptr));
    control.check(control->Reset());
    // Every processEvents waiting on the control returns.
    if (const HANDLE wizard_event = get_event_handle(control.get())) SetEvent(wizard_event);
  });
}

}  // extern "C"
