// Creation when the components are not registered (this suite runs with an
// empty registry): every class raises its own creation-failure message and
// its handle stays 0.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/case_names.h"
#include "support/jvm.h"

using namespace qmvk_test;
using quillmere::jni::local_ref;

namespace {

struct class_case {
  const char *name;
  const char *cls;
  const char *message;
};

void PrintTo(const class_case &c, std::ostream *out) { *out << c.name; }

const class_case classes[] = {
    {"DynamicCapture", "com/quillmere/signature/DynamicCapture", "create DynamicCapture COM object failed"},
    {"eSeal", "com/quillmere/signature/eSeal", "create eSeal COM object failed"},
    {"Hash", "com/quillmere/signature/Hash", "create Hash COM object failed"},
    {"Key", "com/quillmere/signature/Key", "create Key COM object failed"},
    {"SigCtl", "com/quillmere/signature/SigCtl", "create SigCtl COM object failed"},
    {"SigObj", "com/quillmere/signature/SigObj", "create SigObj COM object failed"},
    {"InputObj", "com/quillmere/signature/WizCtl$InputObj", "create InputObj COM object failed"},
    {"ObjectOptions", "com/quillmere/signature/WizCtl$ObjectOptions", "create ObjectOptions COM object failed"},
};

class Unregistered : public ::testing::TestWithParam<class_case> {};

TEST_P(Unregistered, CreationRaisesTheClassMessageAndLeavesNoPeer) {
  JNIEnv *env = jni();
  const class_case &c = GetParam();
  // The constructor's own exception: the object is made first, then its ctor native runs.
  local_ref<jobject> object = allocate(env, c.cls);
  ASSERT_TRUE(object);
  env->CallVoidMethod(object.get(), method_of(env, object.get(), "ctor", "()V"));
  EXPECT_EQ(pending_exception_class(env), "java.lang.Exception");
  EXPECT_EQ(take_exception_message(env), c.message);
  EXPECT_EQ(handle_of(env, object.get()), 0);
  local_ref<jobject> made = new_object(env, c.cls, "()V");
  EXPECT_FALSE(made);
  EXPECT_EQ(take_exception_message(env), c.message);
}

INSTANTIATE_TEST_SUITE_P(Classes, Unregistered, ::testing::ValuesIn(classes), case_name<class_case>);

}  // namespace
