// Calling a Java method of a peer object through JNI and writing down what
// it gave, so that a suite compares one line of text per call: the result
// ("void", "int 5", "float 1.5", "boolean true", "null", `String "a"`, "byte[] {01 fe}",
// "Integer 7", "Date 0") and the message of the exception it left.
#pragma once
#include <jni.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qmvk_test {

struct outcome {
  std::string result;
  std::string exception;  // "" when none was left
  bool operator==(const outcome &) const = default;
};
inline void PrintTo(const outcome &o, std::ostream *out) { *out << o.result << " / exception \"" << o.exception << '"'; }

// A method of the object's class, by name and JNI signature, and the
// arguments made for each call.
struct native_call {
  const char *method;
  const char *signature;
  std::function<std::vector<jvalue>(JNIEnv *)> args;  // empty: none
};

// Calls it on `self` in a local frame of its own; the exception is cleared.
outcome call(JNIEnv *env, jobject self, const native_call &c);

// A text quoted, printable ASCII as it is and every other UTF-16 unit as
// \uXXXX, so that the length and every unit show.
std::string quoted_text(std::u16string_view text);

inline jvalue I(jint v) { return jvalue{.i = v}; }
inline jvalue F(jfloat v) { return jvalue{.f = v}; }
inline jvalue Z(bool v) { return jvalue{.z = static_cast<jboolean>(v ? JNI_TRUE : JNI_FALSE)}; }
inline jvalue S(jshort v) { return jvalue{.s = v}; }
inline jvalue null() { return jvalue{.l = nullptr}; }
inline jvalue text(JNIEnv *env, std::u16string_view t) {
  return jvalue{.l = env->NewString(reinterpret_cast<const jchar *>(t.data()), static_cast<jsize>(t.size()))};
}
inline jvalue bytes(JNIEnv *env, const std::vector<jbyte> &b) {
  jbyteArray a = env->NewByteArray(static_cast<jsize>(b.size()));
  env->SetByteArrayRegion(a, 0, static_cast<jsize>(b.size()), b.data());
  return jvalue{.l = a};
}

}  // namespace qmvk_test
