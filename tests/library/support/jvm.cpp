/*
 * Keeps one Java VM for the whole process and gives the suites JNI shortcuts on top of it. The
 * first call of java_vm() makes the VM, and jni() and attached_thread go through it to get an
 * environment for the calling thread. The remaining helpers take that environment as an argument
 * and keep no state; the local references they hand out belong to the calling thread.
 */
#include "support/jvm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

using quillmere::jni::local_ref;

namespace qmvk_test {

namespace {

JavaVM *create_vm() {
  std::string class_path = std::string("-Djava.class.path=") + QMVK_TEST_JAR;
#ifdef QMVK_TEST_EXTRA_CLASS_PATH
  class_path += std::string(":") + QMVK_TEST_EXTRA_CLASS_PATH;  // a suite's own Java classes
#endif
  std::string library = std::string("-Dcom.quillmere.signature.library=") + QMVK_TEST_NATIVE_LIBRARY;
  // The options point into class_path and library, so both strings must stay alive and unchanged
  // until JNI_CreateJavaVM returns.
  JavaVMOption options[] = {
      {const_cast<char *>("-Xcheck:jni"), nullptr},
      {class_path.data(), nullptr},
      {library.data(), nullptr},
  };
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_10;
  args.nOptions = sizeof options / sizeof options[0];
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void **>(&env), &args) != JNI_OK) {
    std::fprintf(stderr, "JNI_CreateJavaVM failed\n");
    std::abort();
  }
  return vm;
}

}  // namespace

JavaVM *java_vm() {
  // A static local is initialised once even when several threads arrive together; the others wait
  // for the VM.
  static JavaVM *vm = create_vm();
  return vm;
}

JNIEnv *jni() {
  JavaVM *vm = java_vm();
  JNIEnv *env = nullptr;
  // A thread attached here stays attached after the call, unlike one held by attached_thread.
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_10) == JNI_EDETACHED)
    vm->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr);
  return env;
}

attached_thread::attached_thread() {
  java_vm()->AttachCurrentThread(reinterpret_cast<void **>(&env_), nullptr);
}

attached_thread::~attached_thread() { java_vm()->DetachCurrentThread(); }

std::string utf8_of(JNIEnv *env, jstring s) {
  if (!s) return "<null>";
  const char *chars = env->GetStringUTFChars(s, nullptr);
  // JNI hands out modified UTF-8: U+0000 arrives as C0 80, so the copy does not stop early at it.
  std::string text = chars ? chars : "<no chars>";
  if (chars) env->ReleaseStringUTFChars(s, chars);
  return text;
}

std::u16string utf16_of(JNIEnv *env, jstring s) {
  const jsize n = env->GetStringLength(s);
  // The length counts UTF-16 units: U+1F600 takes two and stays a surrogate pair.
  std::u16string text(static_cast<size_t>(n), u'\0');
  env->GetStringRegion(s, 0, n, reinterpret_cast<jchar *>(text.data()));
  return text;
}

std::string take_exception_message(JNIEnv *env) {
  local_ref<jthrowable> thrown(env, env->ExceptionOccurred());
  if (!thrown) return "<no exception>";
  // Cleared before the lookups below, since JNI forbids calls such as FindClass while an exception
  // is pending; `thrown` keeps the object reachable.
  env->ExceptionClear();
  local_ref<jclass> throwable(env, env->FindClass("java/lang/Throwable"));
  jmethodID get_message = env->GetMethodID(throwable.get(), "getMessage", "()Ljava/lang/String;");
  local_ref<jstring> message(env, static_cast<jstring>(env->CallObjectMethod(thrown.get(), get_message)));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return "<getMessage failed>";
  }
  return message ? utf8_of(env, message.get()) : "<null message>";
}

std::string pending_exception_class(JNIEnv *env) {
  local_ref<jthrowable> thrown(env, env->ExceptionOccurred());
  if (!thrown) return "<no exception>";
  env->ExceptionClear();
  local_ref<jclass> cls(env, env->GetObjectClass(thrown.get()));
  local_ref<jclass> class_class(env, env->FindClass("java/lang/Class"));
  jmethodID get_name = env->GetMethodID(class_class.get(), "getName", "()Ljava/lang/String;");
  local_ref<jstring> name(env, static_cast<jstring>(env->CallObjectMethod(cls.get(), get_name)));
  const std::string text = env->ExceptionCheck() ? "<getName failed>" : utf8_of(env, name.get());
  // Raises the same object again, so the caller's own exception check still finds it.
  env->Throw(thrown.get());
  return text;
}

local_ref<jobject> new_object(JNIEnv *env, const char *cls, const char *sig, ...) {
  local_ref<jclass> c(env, env->FindClass(cls));
  if (!c) return {};
  jmethodID ctor = env->GetMethodID(c.get(), "<init>", sig);
  if (!ctor) return {};
  // The arguments must have the exact types `sig` names: for "(J)V" pass a jlong, as a plain 0
  // would be read with the wrong size.
  va_list args;
  va_start(args, sig);
  jobject o = env->NewObjectV(c.get(), ctor, args);
  va_end(args);
  return local_ref<jobject>(env, o);
}

local_ref<jobject> allocate(JNIEnv *env, const char *cls) {
  local_ref<jclass> c(env, env->FindClass(cls));
  if (!c) return {};
  // Field initialisers are skipped too, so a long field such as `handle` starts at 0.
  return local_ref<jobject>(env, env->AllocObject(c.get()));
}

jmethodID method_of(JNIEnv *env, jobject obj, const char *name, const char *sig) {
  local_ref<jclass> c(env, env->GetObjectClass(obj));
  return env->GetMethodID(c.get(), name, sig);
}

jlong handle_of(JNIEnv *env, jobject peer) {
  local_ref<jclass> c(env, env->GetObjectClass(peer));
  return env->GetLongField(peer, env->GetFieldID(c.get(), "handle", "J"));
}

void set_handle(JNIEnv *env, jobject peer, jlong value) {
  local_ref<jclass> c(env, env->GetObjectClass(peer));
  env->SetLongField(peer, env->GetFieldID(c.get(), "handle", "J"), value);
}

}  // namespace qmvk_test
