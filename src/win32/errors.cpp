#include "quillmere/jni/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>
#if defined(__GNUC__)
#  include <cxxabi.h>
#  include <cstdlib>
#endif

#include "quillmere/jni/local_ref.h"

namespace quillmere::jni {
namespace {

constexpr int message_capacity = 4096;  // wide characters, terminator included

// The dynamic type's name as the platform's run-time type information
// spells it for people (demangled where the compiler mangles).
std::string type_name_of(const std::exception &e) {
  if (dynamic_cast<const message_exception *>(&e)) return "std::exception";
  const char *raw = typeid(e).name();
#if defined(__GNUC__)
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(raw, nullptr, nullptr, &status), &std::free);
  if (status == 0 && plain) return plain.get();
#endif
  return raw;
}

}  // namespace

void throw_java_exception(JNIEnv *env, const WCHAR *format, ...) {
  if (!env) return;
  // An exception already pending (the JVM's own, from a failed JNI call) is
  // the one the caller sees; JNI must not be called over it.
  if (env->ExceptionCheck()) return;
  local_ref<jclass> cls(env, env->FindClass("java/lang/Exception"));
  if (!cls) return;
  jmethodID ctor = env->GetMethodID(cls.get(), "<init>", "(Ljava/lang/String;)V");
  if (!ctor) return;

  std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[message_capacity]);
  if (!buffer) return;
  buffer[0] = 0;
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(buffer.get(), message_capacity - 1, format, args);
  va_end(args);
  buffer[message_capacity - 1] = 0;
  // A longer text is cut at 4,095 characters.
  const jsize length = (n < 0 || n > message_capacity - 1) ? message_capacity - 1 : n;

  local_ref<jstring> text(env, env->NewString(reinterpret_cast<const jchar *>(buffer.get()), length));
  if (!text) return;
  local_ref<jthrowable> exception(env, static_cast<jthrowable>(env->NewObject(cls.get(), ctor, text.get())));
  if (exception) env->Throw(exception.get());
}

void throw_com_error(JNIEnv *env, const com_error &error) noexcept {
  try {
    bstr_ptr description;
    bool has_description = false;
    if (IErrorInfo *info = error.error_info())
      has_description = SUCCEEDED(info->GetDescription(description.put())) && description.get() != nullptr;
    const std::u16string text = error.message();
    const auto *message = reinterpret_cast<const WCHAR *>(text.c_str());
    const auto code = static_cast<unsigned int>(error.hresult());
    if (has_description)
      throw_java_exception(env, OLESTR("COM error: [%#08x] %ls\r\n%ls"), code, message, description.get());
    else
      throw_java_exception(env, OLESTR("COM error: [%#08x] %ls"), code, message);
  } catch (...) {
    // A failure while reporting is swallowed: no exception then.
  }
}

void throw_std_exception(JNIEnv *env, const std::exception &error) noexcept {
  try {
    const std::string type = type_name_of(error);
    throw_java_exception(env, OLESTR("%S - %S"), type.c_str(), error.what());
  } catch (...) {
  }
}

[[noreturn]] void assertion_failure(const char *file, int line) noexcept {
  char text[1024];
  std::snprintf(text, sizeof text, "Quillmere Assertion Failure - %s %d", file ? file : "<unknown>", line);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  FatalAppExitA(0, text);
  std::abort();  // FatalAppExitA does not return; this keeps the promise if it ever did
}

}  // namespace quillmere::jni
