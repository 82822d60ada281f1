// The Java VM embedded in a suite: made on first use with -Xcheck:jni,
// qmvk.jar on its class path and the library's testing twin as the native
// library of com.quillmere.signature, so that Java objects and the suite
// share one copy of the library.
#pragma once
#include <jni.h>

#include <string>

#include "quillmere/jni/local_ref.h"

namespace qmvk_test {

JavaVM *java_vm();

// The calling thread's JNI environment; the VM is made on the first call,
// and the calling thread (the one that made it, or another) is attached if
// it is not yet.
JNIEnv *jni();

// Attaches a thread of a suite for its scope.
class attached_thread {
 public:
  attached_thread();
  ~attached_thread();
  attached_thread(const attached_thread &) = delete;
  attached_thread &operator=(const attached_thread &) = delete;
  JNIEnv *env() const { return env_; }

 private:
  JNIEnv *env_ = nullptr;
};

// The message of the pending exception, which is cleared, in UTF-8;
// "<no exception>" when none is pending, "<null message>" for a null one.
std::string take_exception_message(JNIEnv *env);
// The class name of the pending exception ("java.lang.Exception"), left
// pending.
std::string pending_exception_class(JNIEnv *env);

// UTF-8 text of a Java string ("<null>" for null).
std::string utf8_of(JNIEnv *env, jstring s);
std::u16string utf16_of(JNIEnv *env, jstring s);

// A new object of `cls` built by its constructor of signature `sig`.
quillmere::jni::local_ref<jobject> new_object(JNIEnv *env, const char *cls, const char *sig, ...);
// An object of `cls` made without running a constructor (no peer).
quillmere::jni::local_ref<jobject> allocate(JNIEnv *env, const char *cls);

// The instance method `name` of obj's class (null when there is none).
jmethodID method_of(JNIEnv *env, jobject obj, const char *name, const char *sig);

// The `handle` field of a peer object.
jlong handle_of(JNIEnv *env, jobject peer);
void set_handle(JNIEnv *env, jobject peer, jlong value);

}  // namespace qmvk_test
