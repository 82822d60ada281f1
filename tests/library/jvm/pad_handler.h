// The Java pad event handler of the wizard suites: an object of
// com.quillmere.testing.NativePadHandler, whose onPadEvent runs the body
// the suite sets (on the apartment thread, where the sink calls it).
#pragma once
#include <jni.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "quillmere/jni/local_ref.h"

namespace qmvk_test {

// Answers the handler's call; may raise a Java exception on env.
using pad_handler_body = std::function<jboolean(JNIEnv *env, jobject wizctl, jstring id, jobject value)>;

struct pad_events {
  std::mutex lock;
  // One line per call: `"id" Integer 5` (the id as quoted_text, null for
  // none; the value as call_outcome writes results).
  std::vector<std::string> seen;
  pad_handler_body body;  // empty: answer true
  void reset();
};
pad_events &pad_handler_calls();

// A new handler object (registers the native method on first use).
quillmere::jni::local_ref<jobject> new_pad_handler(JNIEnv *env);
// Sets obj's eventHandler field.
void set_event_handler(JNIEnv *env, jobject wizctl, jobject handler);

}  // namespace qmvk_test
