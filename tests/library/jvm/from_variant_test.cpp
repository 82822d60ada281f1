// COM values to Java values: the VARIANT-to-Object table, byte arrays of
// any lower bound, texts, boxed integers and dates with their edges.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/utc_jni.h"
#include "support/com_object.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

// A one-dimensional VT_UI1 array with the given lower bound and bytes.
SAFEARRAY *byte_vector(LONG lower, std::initializer_list<BYTE> values) {
  // The array belongs to the caller; both callers here store it in a VARIANT, which takes it over.
  // SafeArrayCreateVector takes an element count, so a lower bound of 1 with three bytes gives the
  // indexes 1 to 3, while the data still starts at the first byte.
  SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, lower, static_cast<ULONG>(values.size()));
  void *data = nullptr;
  SafeArrayAccessData(array, &data);
  std::memcpy(data, values.begin(), values.size());
  // SafeArrayAccessData locked the array, and while that lock is held SafeArrayDestroy, and so
  // VariantClear, refuses to free it.
  SafeArrayUnaccessData(array);
  return array;
}

// Shared base of the plain and the table-driven tests below. describe() turns a result into one
// comparable text of class name and value, so a wrong Java type fails a test just as a wrong value
// does.
class FromVariant : public ::testing::Test {
 protected:
  void SetUp() override { env_ = jni(); }
  std::string describe(jobject o) {
    if (!o) return "null";
    local_ref<jclass> object_class(env_, env_->FindClass("java/lang/Object"));
    local_ref<jclass> cls(env_, env_->GetObjectClass(o));
    local_ref<jclass> class_class(env_, env_->FindClass("java/lang/Class"));
    // getName is looked up on java.lang.Class because the object it is called on is the class
    // itself.
    local_ref<jstring> name(env_, static_cast<jstring>(env_->CallObjectMethod(
                                      cls.get(), env_->GetMethodID(class_class.get(), "getName", "()Ljava/lang/String;"))));
    // With an exception pending the next CallObjectMethod is not allowed, so the failure is
    // returned as a text that matches no expectation.
    if (env_->ExceptionCheck()) return "<getName failed>";
    local_ref<jstring> text(env_, static_cast<jstring>(env_->CallObjectMethod(
                                      o, env_->GetMethodID(object_class.get(), "toString", "()Ljava/lang/String;"))));
    if (env_->ExceptionCheck()) return "<toString failed>";
    // toString() of a Java array shows an identity hash, not its contents, so byte arrays are
    // written out element by element.
    if (env_->IsInstanceOf(o, local_ref<jclass>(env_, env_->FindClass("[B")).get())) {
      auto a = static_cast<jbyteArray>(o);
      std::string bytes = "byte[";
      const jsize n = env_->GetArrayLength(a);
      for (jsize i = 0; i < n; ++i) {
        jbyte b;
        env_->GetByteArrayRegion(a, i, 1, &b);
        // jbyte is signed, so 255 prints as -1 and {1, 2, 255} is expected as "byte[1,2,-1]".
        bytes += (i ? "," : "") + std::to_string(b);
      }
      return bytes + "]";
    }
    return utf8_of(env_, name.get()) + ":" + utf8_of(env_, text.get());
  }
  JNIEnv *env_ = nullptr;
  com_scope com_;
};

struct variant_row {
  const char *name;
  std::function<void(VARIANT *)> fill;
  bool answer;
  const char *result;     // describe() of the result when answered true
  const char *exception;  // message when answered false
};

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const variant_row &c, std::ostream *out) { *out << c.name; }

// Global because a VT_BYREF VARIANT holds the address of this pointer, which is read after the
// fill function has returned.
BSTR byref_target = nullptr;

// VT_EMPTY, VT_NULL and a null BSTR become Java null, but a BSTR of length zero becomes an empty
// String. Types without a conversion raise an exception instead of being turned into a near match:
// VT_I2 is not widened to Integer, and VT_DATE is refused here although date_to_jdate() exists. By
// reference works for a BSTR but not for an I4.
const variant_row variant_rows[] = {
    {"empty", [](VARIANT *) {}, true, "null", nullptr},
    {"null", [](VARIANT *v) { V_VT(v) = VT_NULL; }, true, "null", nullptr},
    {"I4", [](VARIANT *v) { V_VT(v) = VT_I4; V_I4(v) = -7; }, true, "java.lang.Integer:-7", nullptr},
    {"BSTR", [](VARIANT *v) { V_VT(v) = VT_BSTR; V_BSTR(v) = SysAllocString(OLESTR("text")); }, true, "java.lang.String:text", nullptr},
    {"empty BSTR", [](VARIANT *v) { V_VT(v) = VT_BSTR; V_BSTR(v) = SysAllocString(OLESTR("")); }, true, "java.lang.String:", nullptr},
    {"null BSTR", [](VARIANT *v) { V_VT(v) = VT_BSTR; V_BSTR(v) = nullptr; }, true, "null", nullptr},
    {"BSTR by reference",
     [](VARIANT *v) {
       byref_target = SysAllocString(OLESTR("referenced"));
       V_VT(v) = VT_BSTR | VT_BYREF;
       V_BSTRREF(v) = &byref_target;
     },
     true, "java.lang.String:referenced", nullptr},
    {"byte array", [](VARIANT *v) { V_VT(v) = VT_ARRAY | VT_UI1; V_ARRAY(v) = byte_vector(0, {1, 2, 255}); }, true,
     "byte[1,2,-1]", nullptr},
    {"BOOL", [](VARIANT *v) { V_VT(v) = VT_BOOL; V_BOOL(v) = VARIANT_TRUE; }, false, nullptr,
     "Conversion of COM variant to java object not implemented"},
    {"I2", [](VARIANT *v) { V_VT(v) = VT_I2; V_I2(v) = 3; }, false, nullptr, "Conversion of COM variant to java object not implemented"},
    {"R4", [](VARIANT *v) { V_VT(v) = VT_R4; V_R4(v) = 1; }, false, nullptr, "Conversion of COM variant to java object not implemented"},
    {"R8", [](VARIANT *v) { V_VT(v) = VT_R8; V_R8(v) = 1; }, false, nullptr, "Conversion of COM variant to java object not implemented"},
    {"DATE", [](VARIANT *v) { V_VT(v) = VT_DATE; V_DATE(v) = 25569; }, false, nullptr,
     "Conversion of COM variant to java object not implemented"},
    {"I8", [](VARIANT *v) { V_VT(v) = VT_I8; V_I8(v) = 1; }, false, nullptr, "Conversion of COM variant to java object not implemented"},
    {"DISPATCH", [](VARIANT *v) { V_VT(v) = VT_DISPATCH; V_DISPATCH(v) = nullptr; }, false, nullptr,
     "Conversion of COM variant to java object not implemented"},
    {"I4 by reference", [](VARIANT *v) { static LONG i = 1; V_VT(v) = VT_I4 | VT_BYREF; V_I4REF(v) = &i; }, false, nullptr,
     "Conversion of COM variant to java object not implemented"},
};

class VariantToObject : public FromVariant, public ::testing::WithParamInterface<variant_row> {};

TEST_P(VariantToObject, FollowsTheTable) {
  const variant_row &row = GetParam();
  variant v;
  row.fill(v.get());
  jobject out = nullptr;
  const bool answered = variant_to_jobject(env_, v.get(), &out);
  local_ref<jobject> result(env_, out);
  EXPECT_EQ(answered, row.answer);
  if (row.answer) {
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_EQ(describe(result.get()), row.result);
  } else {
    EXPECT_EQ(take_exception_message(env_), row.exception);
    // A refusal must leave the out parameter null as well as raise the exception.
    EXPECT_EQ(result.get(), nullptr);
  }
  // Clearing a VARIANT with VT_BYREF does not free the string behind it, so the test frees it
  // here, after the conversion has read it.
  if (V_VT(v.get()) == (VT_BSTR | VT_BYREF)) {
    SysFreeString(byref_target);
    V_VT(v.get()) = VT_EMPTY;  // the VARIANT does not own what it points to
  }
}

INSTANTIATE_TEST_SUITE_P(Types, VariantToObject, ::testing::ValuesIn(variant_rows), case_name<variant_row>);

TEST_F(FromVariant, ByteArraysOfAnyLowerBoundAndTheirRefusals) {
  {
    variant v;
    V_VT(v.get()) = VT_ARRAY | VT_UI1;
    // The first byte sits at index 1, yet the Java array must begin with 10 at index 0. A
    // conversion that took the lower bound for 0 would go wrong here.
    V_ARRAY(v.get()) = byte_vector(1, {10, 20, 30});
    jbyteArray out = nullptr;
    ASSERT_TRUE(variant_to_jbytes(env_, v.get(), &out));
    local_ref<jobject> result(env_, out);
    EXPECT_EQ(describe(result.get()), "byte[10,20,30]");
  }
  {
    // An empty variant gives null without an exception, whereas VT_NULL is among the refusals
    // below; variant_to_jobject() accepts both.
    variant v;
    jbyteArray out = nullptr;
    EXPECT_TRUE(variant_to_jbytes(env_, v.get(), &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  {
    // The element type is the accepted one, so the two dimensions alone bring about the refusal.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    variant v;
    V_VT(v.get()) = VT_ARRAY | VT_UI1;
    V_ARRAY(v.get()) = SafeArrayCreate(VT_UI1, 2, bounds);
    jbyteArray out = nullptr;
    EXPECT_FALSE(variant_to_jbytes(env_, v.get(), &out));
    EXPECT_EQ(take_exception_message(env_), "COM Error: cannot convert multi-dimensional variant to jbyteArray");
  }
  struct refused {
    std::function<void(VARIANT *)> fill;
    const char *message;
  };
  // The number in the message is the VARTYPE in hexadecimal: VT_ARRAY (0x2000) with VT_I1 (0x10)
  // reads 2010. Signed bytes are refused although they have the size of VT_UI1.
  const refused refusals[] = {
      {[](VARIANT *v) { V_VT(v) = VT_NULL; }, "COM Error: no conversion available from variant(1) to jbyteArray"},
      {[](VARIANT *v) {
         V_VT(v) = VT_ARRAY | VT_I1;
         V_ARRAY(v) = SafeArrayCreateVector(VT_I1, 0, 2);
       },
       "COM Error: no conversion available from variant(2010) to jbyteArray"},
      {[](VARIANT *v) { V_VT(v) = VT_BSTR; V_BSTR(v) = SysAllocString(OLESTR("x")); },
       "COM Error: no conversion available from variant(8) to jbyteArray"},
  };
  for (const refused &r : refusals) {
    variant v;
    r.fill(v.get());
    jbyteArray out = nullptr;
    EXPECT_FALSE(variant_to_jbytes(env_, v.get(), &out));
    EXPECT_EQ(take_exception_message(env_), r.message);
  }
}

TEST_F(FromVariant, ABstrBecomesAStringOfAllItsUnits) {
  const std::u16string units{u'a', 0, u'b', 0xD800};  // a lone surrogate too
  // The length is given explicitly; SysAllocString would stop at the zero in second place and keep
  // one unit.
  bstr_ptr b(SysAllocStringLen(reinterpret_cast<const OLECHAR *>(units.data()), 4));
  jstring out = nullptr;
  ASSERT_TRUE(bstr_to_jstring(env_, b.get(), &out));
  local_ref<jstring> s(env_, out);
  // Compared as UTF-16 because a lone surrogate has no valid UTF-8 form.
  EXPECT_EQ(utf16_of(env_, s.get()), units);

  jstring untouched = nullptr;
  EXPECT_TRUE(bstr_to_jstring(env_, nullptr, &untouched));
  EXPECT_EQ(untouched, nullptr);
}

TEST_F(FromVariant, AnIntegerBecomesANewJavaInteger) {
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, and the
  // braced list needs one common element type.
  for (jint i : {0, -1, 2147483647, -2147483647 - 1}) {
    jobject out = nullptr;
    ASSERT_TRUE(int_to_jinteger(env_, i, &out));
    local_ref<jobject> result(env_, out);
    EXPECT_EQ(describe(result.get()), "java.lang.Integer:" + std::to_string(i));
  }
}

struct date_case {
  const char *name;
  DATE date;
  bool answer;
  jlong millis;
  const char *exception;
};

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const date_case &c, std::ostream *out) { *out << c.name; }

// DATE counts days from 30 December 1899, so 25569 is 1 January 1970 and the result is (date -
// 25569) * 86400000. For 45351.75 that is 19782.75 days, or 1709229600000. Dates before 1970 are
// expected as 0, not as a negative count. Two different calls set the limits:
// VariantTimeToSystemTime fails after the year 9999, and SystemTimeToFileTime before 1601, where
// FILETIME starts.
const date_case date_cases[] = {
    {"the start of 1970", 25569.0, true, 0, nullptr},
    {"noon of that day", 25569.5, true, 12 * 3600 * 1000LL, nullptr},
    {"the next day", 25570.0, true, 86400000LL, nullptr},
    {"a leap day", 45351.75, true, 1709229600000LL, nullptr},  // 2024-02-29 18:00 UTC
    {"the origin of DATE", 0.0, true, 0, nullptr},
    {"before 1970", 25568.5, true, 0, nullptr},
    {"the last day DATE holds", 2958465.0, true, 253402214400000LL, nullptr},
    {"beyond the last day", 2958466.0, false, 0, "VariantTimeToSystemTime()"},
    {"the first FILETIME day", -109205.0, true, 0, nullptr},
    {"before the first FILETIME", -109206.0, false, 0, "SystemTimeToFileTime()"},  // 31 December 1600
};

class DateToJava : public FromVariant, public ::testing::WithParamInterface<date_case> {};

TEST_P(DateToJava, CountsMillisecondsFrom1970AsUtc) {
  const date_case &c = GetParam();
  jobject out = nullptr;
  const bool answered = date_to_jdate(env_, c.date, &out);
  local_ref<jobject> result(env_, out);
  // Fatal, because the answer decides whether the rest reads an exception or calls a method on the
  // result.
  ASSERT_EQ(answered, c.answer);
  if (!c.answer) {
    EXPECT_EQ(take_exception_message(env_), c.exception);
    return;
  }
  local_ref<jclass> date(env_, env_->FindClass("java/util/Date"));
  // The method ID below belongs to java.util.Date, and calling it on an object of another class is
  // undefined.
  ASSERT_TRUE(env_->IsInstanceOf(result.get(), date.get()));
  EXPECT_EQ(env_->CallLongMethod(result.get(), env_->GetMethodID(date.get(), "getTime", "()J")), c.millis);
  EXPECT_FALSE(env_->ExceptionCheck());
}

INSTANTIATE_TEST_SUITE_P(Edges, DateToJava, ::testing::ValuesIn(date_cases), case_name<date_case>);

}  // namespace
