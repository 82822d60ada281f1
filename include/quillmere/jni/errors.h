// Error translation: every failure leaves a native method as a pending
// java.lang.Exception with a precise message.
#pragma once
#include <jni.h>
#include <windows.h>

#include <exception>

#include "quillmere/jni/com_error.h"

namespace quillmere::jni {

// A std::exception that carries a message, as the Windows C++ library's
// std::exception does; it is reported under the name std::exception.
class message_exception : public std::exception {
 public:
  explicit message_exception(const char *text) noexcept : text_(text) {}
  const char *what() const noexcept override { return text_; }

 private:
  const char *text_;  // a literal
};

// Raises a new java.lang.Exception whose message is `format` printed with
// the wide printf rules (%ls wide, %S/%hs narrow), cut at 4,095 characters.
void throw_java_exception(JNIEnv *env, const WCHAR *format, ...);
void throw_com_error(JNIEnv *env, const com_error &error) noexcept;
void throw_std_exception(JNIEnv *env, const std::exception &error) noexcept;

// Writes "Quillmere Assertion Failure - <file> <line>" to standard error and
// ends the process.
[[noreturn]] void assertion_failure(const char *file, int line) noexcept;

// The catch pattern every native ends with: a COM error, a standard
// exception or anything else becomes a pending Java exception.
template <class Body> void guarded(JNIEnv *env, Body &&body) noexcept {
  try {
    body();
  } catch (const com_error &e) {
    throw_com_error(env, e);
  } catch (const std::exception &e) {
    throw_std_exception(env, e);
  } catch (...) {
    throw_java_exception(env, OLESTR("Unknown exception"));
  }
}

// The same for natives with a result: `failure` is returned while the
// exception is pending.
template <class R, class Body> R guarded(JNIEnv *env, R failure, Body &&body) noexcept {
  R result = failure;
  guarded(env, [&] { result = body(); });
  return result;
}

}  // namespace quillmere::jni
