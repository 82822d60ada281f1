// Java on the apartment thread: it is attached to the Java VM as a daemon,
// factories get its own JNI environment, and a Java exception left pending
// by code run there is described and cleared before the next message.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/com_object.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

// Standard error of the process sent to a file for a scope.
class captured_stderr {
 public:
  // The process id in the name keeps test processes that run side by side apart: with no sandbox
  // set, process 4321 writes /tmp/stderr-4321.txt.
  captured_stderr() : path_(std::string(std::getenv("QMVK_TEST_SANDBOX") ? std::getenv("QMVK_TEST_SANDBOX") : "/tmp") +
                            "/stderr-" + std::to_string(getpid()) + ".txt") {
    // Text still buffered must go to the old destination before descriptor 2 changes, or it would
    // land in the file.
    std::fflush(stderr);
    saved_ = dup(2);
    FILE *f = std::fopen(path_.c_str(), "w");
    // Redirecting the descriptor itself also catches writes that bypass this stderr stream.
    // Descriptor 2 keeps the file open after f is closed.
    dup2(fileno(f), 2);
    std::fclose(f);
  }
  ~captured_stderr() { restore(); }
  // Ends the capture before reading, so anything written to standard error after the first call is
  // not in the file.
  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  // Runs at most once: saved_ becomes -1, so the destructor does nothing after text() has already
  // restored.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

class ApartmentJava : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.result()));
    sta_ = STAThread::instance(java_vm());
    ASSERT_NE(sta_, nullptr);
  }
  com_scope com_;
  STAThread *sta_ = nullptr;
};

TEST_F(ApartmentJava, FactoriesRunOnADaemonThreadWithItsOwnEnvironment) {
  // Both start false, so a callback that never runs fails the test.
  bool same_env = false, daemon = false;
  run_on_apartment(*sta_, [&](JNIEnv *env) {
    JNIEnv *own = nullptr;
    // GetEnv answers for the calling thread, so equal pointers show that env belongs to the thread
    // running this callback.
    same_env = env && java_vm()->GetEnv(reinterpret_cast<void **>(&own), JNI_VERSION_10) == JNI_OK && own == env;
    if (!env) return;
    local_ref<jclass> thread(env, env->FindClass("java/lang/Thread"));
    local_ref<jobject> current(env, env->CallStaticObjectMethod(
                                        thread.get(), env->GetStaticMethodID(thread.get(), "currentThread", "()Ljava/lang/Thread;")));
    daemon = !env->ExceptionCheck() && env->CallBooleanMethod(current.get(), env->GetMethodID(thread.get(), "isDaemon", "()Z"));
    env->ExceptionCheck();
  });
  EXPECT_TRUE(same_env);
  EXPECT_TRUE(daemon);
}

TEST_F(ApartmentJava, AnExceptionLeftPendingThereIsDescribedAndClearedBeforeTheNextMessage) {
  // Starts true, so only a second callback that really ran and found nothing pending can pass.
  bool pending_later = true;
  std::string described;
  {
    captured_stderr err;
    // Returns with the exception still pending, leaving the apartment thread to deal with it.
    run_on_apartment(*sta_, [](JNIEnv *env) {
      local_ref<jclass> state(env, env->FindClass("java/lang/IllegalStateException"));
      env->ThrowNew(state.get(), "left pending by a factory");
    });
    run_on_apartment(*sta_, [&](JNIEnv *env) { pending_later = env->ExceptionCheck(); });
    described = err.text();
  }
  EXPECT_FALSE(pending_later);
  EXPECT_NE(described.find("java.lang.IllegalStateException: left pending by a factory"), std::string::npos) << described;
}

}  // namespace
