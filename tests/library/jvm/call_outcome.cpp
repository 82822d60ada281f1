/*
 * Runs one Java method through JNI and turns what it returned, and the exception it left, into
 * text. The JNI call function is chosen from the return type in the signature. A pending exception
 * is taken before a returned object is examined, because examining it makes further JNI calls that
 * must not run while one is pending. A local frame surrounds it all, so references made by the
 * argument builder are dropped before the outcome, which holds only C++ strings, is returned.
 */
#include "jvm/call_outcome.h"

#include <charconv>
#include <cstdio>

#include "quillmere/jni/local_ref.h"
#include "support/jvm.h"

using quillmere::jni::local_ref;

namespace qmvk_test {

std::string quoted_text(std::u16string_view text) {
  std::string out = "\"";
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
      out += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out + "\"";
}

namespace {

bool is_a(JNIEnv *env, jobject o, const char *cls) {
  local_ref<jclass> c(env, env->FindClass(cls));
  return env->IsInstanceOf(o, c.get());
}

std::string bytes_text(JNIEnv *env, jbyteArray a) {
  std::vector<jbyte> bytes(env->GetArrayLength(a));
  env->GetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), bytes.data());
  std::string text = "byte[] {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    char hex[4];
    // The cast stops sign extension: the byte -2 prints as fe, not fffffffe.
    std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", static_cast<unsigned char>(bytes[i]));
    text += hex;
  }
  return text + "}";
}

std::string object_text(JNIEnv *env, jobject o) {
  if (!o) return "null";
  if (is_a(env, o, "java/lang/String")) return "String " + quoted_text(utf16_of(env, static_cast<jstring>(o)));
  if (is_a(env, o, "[B")) return bytes_text(env, static_cast<jbyteArray>(o));
  if (is_a(env, o, "java/lang/Integer")) {
    const jint value = env->CallIntMethod(o, method_of(env, o, "intValue", "()I"));
    return env->ExceptionCheck() ? "<exception>" : "Integer " + std::to_string(value);
  }
  if (is_a(env, o, "java/util/Date")) {
    const jlong time = env->CallLongMethod(o, method_of(env, o, "getTime", "()J"));
    return env->ExceptionCheck() ? "<exception>" : "Date " + std::to_string(time);
  }
  return "another object";
}

}  // namespace

outcome call(JNIEnv *env, jobject self, const native_call &c) {
  env->PushLocalFrame(32);
  const std::vector<jvalue> args = c.args ? c.args(env) : std::vector<jvalue>{};
  const jmethodID method = method_of(env, self, c.method, c.signature);
  const std::string_view signature(c.signature);
  // The return type follows the closing parenthesis: "(I)Z" gives Z.
  const char kind = signature[signature.find(')') + 1];
  outcome o;
  jobject object = nullptr;
  switch (kind) {
    case 'V': env->CallVoidMethodA(self, method, args.data()); o.result = "void"; break;
    case 'I': o.result = "int " + std::to_string(env->CallIntMethodA(self, method, args.data())); break;
    case 'Z': o.result = env->CallBooleanMethodA(self, method, args.data()) ? "boolean true" : "boolean false"; break;
    case 'F': {
      char number[32];
      const float value = env->CallFloatMethodA(self, method, args.data());
      // std::to_chars writes no terminator, so the returned end pointer bounds the string.
      o.result = "float " + std::string(number, std::to_chars(number, number + sizeof number, value).ptr);
      break;
    }
    default: object = env->CallObjectMethodA(self, method, args.data()); break;
  }
  if (env->ExceptionCheck()) o.exception = take_exception_message(env);
  if (kind == 'L' || kind == '[') o.result = object_text(env, object);
  env->PopLocalFrame(nullptr);
  return o;
}

}  // namespace qmvk_test
