/*
 * Gives the wizard suites a Java event handler whose native method ends in C++ code chosen by the
 * suite. new_pad_handler binds on_pad_event to the Java class and creates the object, and
 * set_event_handler stores it in the control. An event is then logged in the shared pad_events
 * record and answered by the body set there, or with true when there is none.
 */
#include "jvm/pad_handler.h"

#include "jvm/call_outcome.h"
#include "support/jvm.h"

using quillmere::jni::local_ref;

namespace qmvk_test {

void pad_events::reset() {
  std::lock_guard<std::mutex> guard(lock);
  seen.clear();
  body = nullptr;
}

pad_events &pad_handler_calls() {
  static pad_events *events = new pad_events;
  return *events;
}

namespace {

std::string value_text(JNIEnv *env, jobject value) {
  if (!value) return "null";
  local_ref<jclass> integer(env, env->FindClass("java/lang/Integer"));
  if (env->IsInstanceOf(value, integer.get())) {
    const jint v = env->CallIntMethod(value, method_of(env, value, "intValue", "()I"));
    // The result is meaningless when intValue raised an exception, so a marker is logged in its
    // place.
    return env->ExceptionCheck() ? "<exception>" : "Integer " + std::to_string(v);
  }
  local_ref<jclass> string(env, env->FindClass("java/lang/String"));
  if (env->IsInstanceOf(value, string.get())) return "String " + quoted_text(utf16_of(env, static_cast<jstring>(value)));
  return "another object";
}

jboolean JNICALL on_pad_event(JNIEnv *env, jobject, jobject wizctl, jstring id, jobject value) {
  pad_handler_body body;
  {
    pad_events &events = pad_handler_calls();
    std::lock_guard<std::mutex> guard(events.lock);
    events.seen.push_back((id ? quoted_text(utf16_of(env, id)) : std::string("null")) + " " + value_text(env, value));
    // The body is copied under the lock but run after its release, so it may itself read the
    // record or call reset without a deadlock.
    body = events.body;
  }
  return body ? body(env, wizctl, id, value) : JNI_TRUE;
}

const char handler_class[] = "com/quillmere/testing/NativePadHandler";

}  // namespace

local_ref<jobject> new_pad_handler(JNIEnv *env) {
  // Registration is tried once per process and its outcome kept; after a failure each later call
  // returns an empty reference without another attempt.
  static const bool registered = [env] {
    local_ref<jclass> cls(env, env->FindClass(handler_class));
    if (!cls) return false;
    JNINativeMethod method{const_cast<char *>("onPadEvent"),
                           const_cast<char *>("(Lcom/quillmere/signature/WizCtl;Ljava/lang/String;Ljava/lang/Object;)Z"),
                           reinterpret_cast<void *>(&on_pad_event)};
    return env->RegisterNatives(cls.get(), &method, 1) == JNI_OK;
  }();
  if (!registered) return {};
  return new_object(env, handler_class, "()V");
}

void set_event_handler(JNIEnv *env, jobject wizctl, jobject handler) {
  local_ref<jclass> c(env, env->GetObjectClass(wizctl));
  env->SetObjectField(wizctl, env->GetFieldID(c.get(), "eventHandler", "Lcom/quillmere/signature/WizCtl$WizCtlEvents;"),
                      handler);
}

}  // namespace qmvk_test
