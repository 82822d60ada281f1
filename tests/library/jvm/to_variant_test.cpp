// Java values to COM values: strings to BSTRs, byte arrays to SAFEARRAYs,
// and any object to a VARIANT by its class (boxed numbers and scalars,
// text, bytes, peers), with the failures for classes without a conversion.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "quillmere/com/signature.h"
#include "quillmere/jni/errors.h"
#include "quillmere/jni/peer.h"
#include "quillmere/jni/utc_jni.h"
#include "support/com_object.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

// COM is entered on the test's own thread by com_, which is built before SetUp runs; SetUp only
// checks the result, because a fatal assertion can't be used in a constructor.
class ToVariant : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jni();
    ASSERT_TRUE(SUCCEEDED(com_.result()));
  }
  // The length is passed on, so an embedded NUL or a lone surrogate reaches Java as it stands;
  // NewStringUTF could carry neither in this form.
  local_ref<jstring> string(const char16_t *text, size_t length) {
    return local_ref<jstring>(env_, env_->NewString(reinterpret_cast<const jchar *>(text), static_cast<jsize>(length)));
  }
  local_ref<jbyteArray> bytes(const std::vector<jbyte> &values) {
    local_ref<jbyteArray> a(env_, env_->NewByteArray(static_cast<jsize>(values.size())));
    env_->SetByteArrayRegion(a.get(), 0, static_cast<jsize>(values.size()), values.data());
    return a;
  }
  JNIEnv *env_ = nullptr;
  com_scope com_;
};

// The texts are the ones a conversion by terminator or by UTF-8 would damage: an empty one, one
// outside ASCII, one with a NUL inside (its count of 3 keeps the constructor from stopping after
// "a"), and a surrogate pair followed by a lone high surrogate.
TEST_F(ToVariant, AStringBecomesABstrOfExactlyItsCodeUnits) {
  for (const std::u16string &text : {std::u16string(), std::u16string(u"h\u00e9llo"), std::u16string(u"a\0b", 3),
                                     std::u16string{0xD83D, 0xDE00, 0xD800}}) {
    BSTR b = SysAllocString(OLESTR("replaced"));  // whatever the slot held is freed
    auto s = string(text.data(), text.size());
    ASSERT_TRUE(jstring_to_bstr(env_, s.get(), &b));
    bstr_ptr owned(b);
    // An empty Java string must give a BSTR of length 0 and not a null one; null is kept for a
    // null jstring, as the end of the test checks.
    ASSERT_NE(owned.get(), nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(owned.get()), owned.length()), text);
  }
  BSTR b = SysAllocString(OLESTR("replaced"));
  ASSERT_TRUE(jstring_to_bstr(env_, nullptr, &b));
  EXPECT_EQ(b, nullptr);
}

TEST_F(ToVariant, AByteArrayBecomesAZeroBasedVectorOfItsBytes) {
  std::vector<jbyte> large(1 << 20);
  // The factor 31 is odd, so the low byte runs through all 256 values before it repeats: index 0
  // gives 7, index 1 gives 38, index 8 gives 255, stored as -1. A shifted or cut copy therefore
  // shows in the comparison.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<jbyte>(i * 31 + 7);
  for (const std::vector<jbyte> &values : {std::vector<jbyte>{}, std::vector<jbyte>{1, -2, 127, -128}, large}) {
    SCOPED_TRACE(values.size());
    auto a = bytes(values);
    variant v;
    ASSERT_TRUE(jbytes_to_variant(env_, a.get(), v.get()));
    ASSERT_EQ(V_VT(v.get()), VT_ARRAY | VT_UI1);
    SAFEARRAY *array = V_ARRAY(v.get());
    ASSERT_EQ(SafeArrayGetDim(array), 1u);
    // The start values differ from every expected bound, so a bound that was not written fails the
    // test. For the empty array the upper bound must be -1, one below the lower bound 0.
    LONG lower = -1, upper = -2;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, static_cast<LONG>(values.size()) - 1);
    void *data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // The empty case is settled before memcmp, since neither pointer needs to be valid for zero
    // elements.
    EXPECT_TRUE(values.empty() || std::memcmp(data, values.data(), values.size()) == 0);
    SafeArrayUnaccessData(array);
  }
  // A null array is no empty array: it becomes VT_EMPTY, without any SAFEARRAY.
  variant v;
  ASSERT_TRUE(jbytes_to_variant(env_, nullptr, v.get()));
  EXPECT_EQ(V_VT(v.get()), VT_EMPTY);
}

// One row of the object tables: a Java object and the VARIANT it becomes.
struct object_row {
  const char *name;
  // A function and not an object, because the table is built at start-up, while a local reference
  // belongs to the thread and the JNI environment that made it.
  std::function<local_ref<jobject>(JNIEnv *)> make;
  VARTYPE vt;
  // Reads the union member that belongs to vt, so the two fields of a row have to be changed
  // together.
  std::function<bool(const VARIANT &)> holds;
};

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const object_row &c, std::ostream *out) { *out << c.name; }

// Boxes through the class's static valueOf. The member set in `value` must be the one `sig` names,
// because the call picks the union member by the signature: "(S)..." reads .s, "(J)..." reads .j.
local_ref<jobject> boxed(JNIEnv *env, const char *cls, const char *sig, jvalue value) {
  local_ref<jclass> c(env, env->FindClass(cls));
  jmethodID of = env->GetStaticMethodID(c.get(), "valueOf", sig);
  return local_ref<jobject>(env, env->CallStaticObjectMethodA(c.get(), of, &value));
}

// The values are chosen to show a wrong width or sign. The long needs more than 32 bits; a Byte of
// -1 must stay -1 when widened to VT_INT; the character 0xFFFE must arrive as 65534 and not as -2.
// VARIANT_TRUE is -1, so a copied JNI_TRUE of 1 would fail. NaN is unequal to itself and needs
// isnan.
const object_row object_rows[] = {
    {"Integer", [](JNIEnv *e) { return boxed(e, "java/lang/Integer", "(I)Ljava/lang/Integer;", jvalue{.i = 7}); }, VT_I4,
     [](const VARIANT &v) { return V_I4(&v) == 7; }},
    {"Long", [](JNIEnv *e) { return boxed(e, "java/lang/Long", "(J)Ljava/lang/Long;", jvalue{.j = 7}); }, VT_I8,
     [](const VARIANT &v) { return V_I8(&v) == 7; }},
    {"Long beyond 32 bits", [](JNIEnv *e) { return boxed(e, "java/lang/Long", "(J)Ljava/lang/Long;", jvalue{.j = -0x123456789ab}); },
     VT_I8, [](const VARIANT &v) { return V_I8(&v) == -0x123456789ab; }},
    {"Short", [](JNIEnv *e) { return boxed(e, "java/lang/Short", "(S)Ljava/lang/Short;", jvalue{.s = -2}); }, VT_I2,
     [](const VARIANT &v) { return V_I2(&v) == -2; }},
    {"Float", [](JNIEnv *e) { return boxed(e, "java/lang/Float", "(F)Ljava/lang/Float;", jvalue{.f = 1.5f}); }, VT_R4,
     [](const VARIANT &v) { return V_R4(&v) == 1.5f; }},
    {"Double", [](JNIEnv *e) { return boxed(e, "java/lang/Double", "(D)Ljava/lang/Double;", jvalue{.d = 1.5}); }, VT_R8,
     [](const VARIANT &v) { return V_R8(&v) == 1.5; }},
    {"Double NaN", [](JNIEnv *e) { return boxed(e, "java/lang/Double", "(D)Ljava/lang/Double;", jvalue{.d = NAN}); }, VT_R8,
     [](const VARIANT &v) { return std::isnan(V_R8(&v)); }},
    {"Byte", [](JNIEnv *e) { return boxed(e, "java/lang/Byte", "(B)Ljava/lang/Byte;", jvalue{.b = -1}); }, VT_INT,
     [](const VARIANT &v) { return V_INT(&v) == -1; }},
    {"Character", [](JNIEnv *e) { return boxed(e, "java/lang/Character", "(C)Ljava/lang/Character;", jvalue{.c = u'A'}); }, VT_UI2,
     [](const VARIANT &v) { return V_UI2(&v) == 65; }},
    {"Character above the sign bit", [](JNIEnv *e) { return boxed(e, "java/lang/Character", "(C)Ljava/lang/Character;", jvalue{.c = 0xFFFE}); },
     VT_UI2, [](const VARIANT &v) { return V_UI2(&v) == 0xFFFE; }},
    {"Boolean true", [](JNIEnv *e) { return boxed(e, "java/lang/Boolean", "(Z)Ljava/lang/Boolean;", jvalue{.z = JNI_TRUE}); }, VT_BOOL,
     [](const VARIANT &v) { return V_BOOL(&v) == VARIANT_TRUE; }},
    {"Boolean false", [](JNIEnv *e) { return boxed(e, "java/lang/Boolean", "(Z)Ljava/lang/Boolean;", jvalue{.z = JNI_FALSE}); }, VT_BOOL,
     [](const VARIANT &v) { return V_BOOL(&v) == VARIANT_FALSE; }},
    {"String",
     [](JNIEnv *e) { return local_ref<jobject>(e, e->NewString(reinterpret_cast<const jchar *>(u"a\0z"), 3)); }, VT_BSTR,
     [](const VARIANT &v) { return SysStringLen(V_BSTR(&v)) == 3 && V_BSTR(&v)[1] == 0 && V_BSTR(&v)[2] == u'z'; }},
    {"empty String", [](JNIEnv *e) { return local_ref<jobject>(e, e->NewStringUTF("")); }, VT_BSTR,
     [](const VARIANT &v) { return V_BSTR(&v) != nullptr && SysStringLen(V_BSTR(&v)) == 0; }},
    {"byte array",
     [](JNIEnv *e) {
       local_ref<jbyteArray> a(e, e->NewByteArray(2));
       const jbyte b[] = {9, -9};
       e->SetByteArrayRegion(a.get(), 0, 2, b);
       // The reference moves from the typed holder to the general one; without release() both
       // would delete it.
       return local_ref<jobject>(e, a.release());
     },
     VT_ARRAY | VT_UI1,
     [](const VARIANT &v) {
       void *data = nullptr;
       if (SafeArrayAccessData(V_ARRAY(&v), &data) != S_OK) return false;
       // The signed byte -9 is 0xF7 when read as an unsigned BYTE.
       const bool same = V_ARRAY(&v)->rgsabound[0].cElements == 2 && static_cast<BYTE *>(data)[0] == 9 &&
                         static_cast<BYTE *>(data)[1] == 0xF7;
       SafeArrayUnaccessData(V_ARRAY(&v));
       return same;
     }},
    {"null", [](JNIEnv *) { return local_ref<jobject>(); }, VT_EMPTY, [](const VARIANT &) { return true; }},
};

class ObjectToVariant : public ToVariant, public ::testing::WithParamInterface<object_row> {};

TEST_P(ObjectToVariant, IsStoredByThePrimitiveMappingTable) {
  const object_row &row = GetParam();
  local_ref<jobject> o = row.make(env_);
  // Checked before the conversion, because most JNI functions must not be called while an
  // exception is pending.
  ASSERT_FALSE(env_->ExceptionCheck());
  variant v;
  V_VT(v.get()) = VT_BSTR;  // whatever the VARIANT held is cleared first
  V_BSTR(v.get()) = SysAllocString(OLESTR("old"));
  ASSERT_TRUE(jobject_to_variant(env_, o.get(), v.get()));
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(V_VT(v.get()), row.vt);
  EXPECT_TRUE(row.holds(*v.get()));
}

INSTANTIATE_TEST_SUITE_P(Rows, ObjectToVariant, ::testing::ValuesIn(object_rows), case_name<object_row>);

// BigDecimal and AtomicInteger extend java.lang.Number, so a conversion that accepted any Number
// would let them through. The int array does the same for a conversion that took every array for
// bytes. Each refusal is a false result together with a pending Java exception.
TEST_F(ToVariant, ObjectsOfAnyOtherClassHaveNoConversion) {
  const std::function<local_ref<jobject>()> others[] = {
      [&] { return new_object(env_, "java/math/BigDecimal", "(Ljava/lang/String;)V", env_->NewStringUTF("1.5")); },
      [&] { return new_object(env_, "java/util/concurrent/atomic/AtomicInteger", "(I)V", 3); },
      [&] { return new_object(env_, "java/lang/Object", "()V"); },
      [&] { return allocate(env_, "com/quillmere/signature/eSeal"); },  // not in the peer list
      [&] { return local_ref<jobject>(env_, env_->NewIntArray(1)); },
  };
  for (const auto &make : others) {
    local_ref<jobject> o = make();
    ASSERT_TRUE(o);
    variant v;
    EXPECT_FALSE(jobject_to_variant(env_, o.get(), v.get()));
    EXPECT_EQ(take_exception_message(env_), "Conversion of java object to COM variant not implemented for the type provided");
  }
}

TEST_F(ToVariant, APeerBecomesADispatchOfItsOwnWithTheInterfaceOfThisApartment) {
  local_ref<jobject> hash = new_object(env_, "com/quillmere/signature/Hash", "()V");
  ASSERT_TRUE(hash) << take_exception_message(env_);
  {
    variant v;
    // The result is used as a COM client would use it: the VT_DISPATCH is asked for IHash and that
    // interface is called, which proves more than a pointer that is not null. The block ends
    // before close(), so the VARIANT and `through` give up their references while the peer is
    // still open.
    ASSERT_TRUE(jobject_to_variant(env_, hash.get(), v.get()));
    ASSERT_EQ(V_VT(v.get()), VT_DISPATCH);
    ASSERT_NE(V_DISPATCH(v.get()), nullptr);
    com_ptr<QmSigCOMLib::IHash> through;
    ASSERT_EQ(V_DISPATCH(v.get())->QueryInterface(QmSigCOMLib::IID_IHash, through.put_void()), S_OK);
    LONG type = -1;
    EXPECT_EQ(through->get_Type(&type), S_OK);
    EXPECT_EQ(type, QmSigCOMLib::HashType_SHA256);
  }
  local_ref<jclass> cls(env_, env_->GetObjectClass(hash.get()));
  env_->CallVoidMethod(hash.get(), env_->GetMethodID(cls.get(), "close", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck());

  // A closed peer raises the look-up's native error for the caller's catch pattern.
  variant v;
  // The look-up of a closed peer throws in C++; guarded turns that into the Java exception whose
  // text is read next, so the conversion's own result plays no part here.
  guarded(env_, [&] { jobject_to_variant(env_, hash.get(), v.get()); });
  EXPECT_EQ(take_exception_message(env_), "std::exception - Attempt to use closed object");
}

TEST_F(ToVariant, APeerWhoseInterfaceIsNotInTheTableFailsItsConversion) {
  local_ref<jobject> key = new_object(env_, "com/quillmere/signature/Key", "()V");
  ASSERT_TRUE(key) << take_exception_message(env_);
  // The real cookie is kept, because the handle field is its only holder on the Java side and
  // close() needs it at the end.
  const jlong cookie = handle_of(env_, key.get());
  set_handle(env_, key.get(), 0x7fff0001);  // a cookie the table does not hold
  variant v;
  EXPECT_FALSE(jobject_to_variant(env_, key.get(), v.get()));
  EXPECT_EQ(take_exception_message(env_), "Conversion of quillmere java native object to COM failed");
  // Restored before close(), which would otherwise look for the peer under the cookie that is not
  // in the table.
  set_handle(env_, key.get(), cookie);
  local_ref<jclass> cls(env_, env_->GetObjectClass(key.get()));
  env_->CallVoidMethod(key.get(), env_->GetMethodID(cls.get(), "close", "()V"));
  EXPECT_FALSE(env_->ExceptionCheck());
}

}  // namespace
