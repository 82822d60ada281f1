// What the suites of a Java object over a spy peer share: setting the
// spy's answers and reading its log under the record's lock, the VARIANTs
// it is most often set to answer, and the fixture that makes the object over
// a fresh record and closes it after.
#pragma once
#include <gtest/gtest.h>
#include <jni.h>
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "quillmere/jni/local_ref.h"
#include "support/jvm.h"

namespace qmvk_test {

// The record a spy keeps, as `calls()` gives it.
template <class Record, Record &(*calls)()> struct spy_record {
  using record = Record;
  static Record &get() { return calls(); }

  // Sets what the spy answers; `set` runs with the lock held.
  static void answer(const std::function<void(Record &)> &set) {
    std::lock_guard<std::mutex> guard(calls().lock);
    set(calls());
  }
  // The spy answers `v` (taken over) from `slot`.
  static void answer_variant(VARIANT Record::*slot, VARIANT v) {
    answer([&](Record &r) {
      VariantClear(&(r.*slot));
      r.*slot = v;
    });
  }
  // The lines the spy wrote so far.
  static std::vector<std::string> log() {
    std::lock_guard<std::mutex> guard(calls().lock);
    return calls().log;
  }
};

// A VARIANT of a one-dimensional byte array from 0.
inline VARIANT byte_variant(const std::vector<unsigned char> &b) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | VT_UI1;
  V_ARRAY(&v) = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(b.size()));
  void *data = nullptr;
  SafeArrayAccessData(V_ARRAY(&v), &data);
  if (!b.empty()) std::memcpy(data, b.data(), b.size());
  SafeArrayUnaccessData(V_ARRAY(&v));
  return v;
}
// A VT_BSTR of `t`; a null BSTR for null.
inline VARIANT text_variant(const char16_t *t) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = t ? SysAllocString(reinterpret_cast<const OLECHAR *>(t)) : nullptr;
  return v;
}

// A test of one object of `java_class` whose peer is the spy: the spy's
// class is put in place once, the record is fresh for every test, the object
// is made before it and closed after it when the test left it.
template <class Spy, void (*put_in_place)()> class spy_peer_test : public ::testing::Test {
 protected:
  explicit spy_peer_test(const char *java_class) : java_class_(java_class) {}

  static void SetUpTestSuite() { put_in_place(); }
  void SetUp() override {
    env_ = jni();
    Spy::get().reset();
    object_ = new_object(env_, java_class_, "()V");
    ASSERT_TRUE(object_) << take_exception_message(env_);
  }
  void TearDown() override {
    if (object_) close(object_.get());
    Spy::get().reset();
  }
  void close(jobject o) {
    env_->CallVoidMethod(o, method_of(env_, o, "close", "()V"));
    EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }

  JNIEnv *env_ = nullptr;
  quillmere::jni::local_ref<jobject> object_;

 private:
  const char *java_class_;
};

}  // namespace qmvk_test
