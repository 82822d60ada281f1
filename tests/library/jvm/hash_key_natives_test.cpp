// The natives of Hash and Key against spy peers: what each add overload and
// each object conversion hands to the peer (through the apartment thread's
// proxies), the digest text for chosen digests, Key.set's omitted material,
// and failures with and without the peer's description.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "jvm/spies.h"
#include "quillmere/jni/peer.h"
#include "quillmere/jni/sta_thread.h"
#include "quillmere/jni/utc_jni.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;
using namespace QmSigCOMLib;

namespace {

// Gives a test a fresh Hash in hash_, whose peer is a spy, and reads what arrived from the record
// behind spies(). The peer lives on the apartment thread and not on the test's own, so the lists
// in that record are read under its lock.
class HashKeyNatives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { put_spies_in_place(); }
  void SetUp() override {
    env_ = jni();
    // The reset comes before the Hash is made, so that created_on holds exactly this test's peer.
    spies().reset();
    hash_ = new_object(env_, "com/quillmere/signature/Hash", "()V");
    ASSERT_TRUE(hash_) << take_exception_message(env_);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp has failed, and hash_ may then be null.
    if (hash_) env_->CallVoidMethod(hash_.get(), method_of(env_, hash_.get(), "close", "()V"));
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  // Returns the newest VARIANT the peer received, as a copy that the caller clears with
  // VariantClear. When nothing was recorded the test fails and the result is VT_EMPTY. The check
  // is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
  VARIANT last_added() {
    std::lock_guard<std::mutex> guard(spies().lock);
    EXPECT_FALSE(spies().added.empty());
    VARIANT v;
    VariantInit(&v);
    if (!spies().added.empty()) v = copy_of(spies().added.back());
    return v;
  }
  // An exception comes back as text with a prefix, so one string comparison covers both a digest
  // and a failure.
  std::string digest_text() {
    local_ref<jstring> text(env_, static_cast<jstring>(env_->CallObjectMethod(
                                      hash_.get(), method_of(env_, hash_.get(), "hash", "()Ljava/lang/String;"))));
    if (env_->ExceptionCheck()) return "<exception> " + take_exception_message(env_);
    return utf8_of(env_, text.get());
  }

  JNIEnv *env_ = nullptr;
  local_ref<jobject> hash_;
};

TEST_F(HashKeyNatives, PeersAreMadeOnTheApartmentThread) {
  std::lock_guard<std::mutex> guard(spies().lock);
  ASSERT_EQ(spies().created_on.size(), 1u);
  EXPECT_EQ(spies().created_on[0], STAThread::current()->thread_id());
  // The comparison above would also hold if the test itself ran on the apartment thread, and then
  // the other tests would cross no thread boundary.
  EXPECT_NE(spies().created_on[0], GetCurrentThreadId());
}

// The length comes from SysStringLen, so units after an embedded zero are compared too. A null
// BSTR is false even against an empty text, which keeps the two apart.
bool bstr_is(const VARIANT &v, const std::u16string &text) {
  return V_BSTR(&v) && std::u16string(reinterpret_cast<const char16_t *>(V_BSTR(&v)), SysStringLen(V_BSTR(&v))) == text;
}

// Holds for a one-dimensional array from index 0 with exactly these bytes. The element type is not
// looked at, so the tests compare the VARTYPE separately.
bool bytes_are(const VARIANT &v, const std::vector<jbyte> &bytes) {
  SAFEARRAY *array = V_ARRAY(&v);
  if (!array || SafeArrayGetDim(array) != 1 || array->rgsabound[0].cElements != bytes.size()) return false;
  // Starts at -1 so that a failed SafeArrayGetLBound ends in the refusal below.
  LONG lower = -1;
  SafeArrayGetLBound(array, 1, &lower);
  void *data = nullptr;
  // The bound is tested before the data is locked, so a wrong bound returns without leaving a lock
  // behind.
  if (lower != 0 || SafeArrayAccessData(array, &data) != S_OK) return false;
  const bool same = bytes.empty() || std::memcmp(data, bytes.data(), bytes.size()) == 0;
  SafeArrayUnaccessData(array);
  return same;
}

struct add_row {
  const char *name;
  const char *signature;
  // A function rather than a stored jvalue: the table is built at start-up, and Java objects can
  // be made only with the JNIEnv of a running test.
  std::function<jvalue(JNIEnv *)> value;
  VARTYPE vt;
  // Reads the union member that goes with vt, so its answer means something only when the VARTYPE
  // matches.
  std::function<bool(const VARIANT &)> holds;
};

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const add_row &c, std::ostream *out) { *out << c.name; }

std::vector<jbyte> mebibyte() {
  std::vector<jbyte> bytes(1 << 20);
  // Mixing in i >> 8 makes neighbouring blocks of 256 bytes differ: index 0 gives 0 but index 256
  // gives 1. A block copied to the wrong place nearby is noticed, which a plain repeating count
  // would not show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<jbyte>(i ^ (i >> 8));
  return bytes;
}

jvalue byte_array(JNIEnv *env, const std::vector<jbyte> &bytes) {
  // The local reference passes to the caller in .l. An empty vector still makes a Java array, of
  // length 0, which is distinct from null.
  jbyteArray a = env->NewByteArray(static_cast<jsize>(bytes.size()));
  env->SetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), bytes.data());
  return jvalue{.l = a};
}

// A Java true must arrive as VARIANT_TRUE, which is -1, not as JNI_TRUE, which is 1. A byte is
// widened to VT_INT with its sign, while a char stays unsigned, so 0xFFFF is not -1. The int and
// long rows use values that a narrower type would cut. A null String keeps VT_BSTR with a null
// pointer, but a null byte array is VT_EMPTY, which leaves no value to check.
const add_row add_rows[] = {
    {"boolean true", "(Z)V", [](JNIEnv *) { return jvalue{.z = JNI_TRUE}; }, VT_BOOL, [](const VARIANT &v) { return V_BOOL(&v) == -1; }},
    {"boolean false", "(Z)V", [](JNIEnv *) { return jvalue{.z = JNI_FALSE}; }, VT_BOOL, [](const VARIANT &v) { return V_BOOL(&v) == 0; }},
    {"byte -1", "(B)V", [](JNIEnv *) { return jvalue{.b = -1}; }, VT_INT, [](const VARIANT &v) { return V_INT(&v) == -1; }},
    {"byte 127", "(B)V", [](JNIEnv *) { return jvalue{.b = 127}; }, VT_INT, [](const VARIANT &v) { return V_INT(&v) == 127; }},
    {"char A", "(C)V", [](JNIEnv *) { return jvalue{.c = u'A'}; }, VT_UI2, [](const VARIANT &v) { return V_UI2(&v) == 65; }},
    {"char FFFF", "(C)V", [](JNIEnv *) { return jvalue{.c = 0xFFFF}; }, VT_UI2, [](const VARIANT &v) { return V_UI2(&v) == 0xFFFF; }},
    {"short", "(S)V", [](JNIEnv *) { return jvalue{.s = -2}; }, VT_I2, [](const VARIANT &v) { return V_I2(&v) == -2; }},
    {"int", "(I)V", [](JNIEnv *) { return jvalue{.i = INT_MIN}; }, VT_I4, [](const VARIANT &v) { return V_I4(&v) == INT_MIN; }},
    {"long", "(J)V", [](JNIEnv *) { return jvalue{.j = -0x123456789ab}; }, VT_I8,
     [](const VARIANT &v) { return V_I8(&v) == -0x123456789ab; }},
    {"float", "(F)V", [](JNIEnv *) { return jvalue{.f = 1.5f}; }, VT_R4, [](const VARIANT &v) { return V_R4(&v) == 1.5f; }},
    {"double", "(D)V", [](JNIEnv *) { return jvalue{.d = -2.25}; }, VT_R8, [](const VARIANT &v) { return V_R8(&v) == -2.25; }},
    {"String", "(Ljava/lang/String;)V", [](JNIEnv *e) { return jvalue{.l = e->NewString(reinterpret_cast<const jchar *>(u"a\0bc"), 4)}; },
     VT_BSTR, [](const VARIANT &v) { return bstr_is(v, std::u16string(u"a\0bc", 4)); }},
    {"empty String", "(Ljava/lang/String;)V", [](JNIEnv *e) { return jvalue{.l = e->NewStringUTF("")}; }, VT_BSTR,
     [](const VARIANT &v) { return bstr_is(v, u""); }},
    {"null String", "(Ljava/lang/String;)V", [](JNIEnv *) { return jvalue{.l = nullptr}; }, VT_BSTR,
     [](const VARIANT &v) { return V_BSTR(&v) == nullptr; }},
    {"bytes", "([B)V", [](JNIEnv *e) { return byte_array(e, {1, -2, 3}); }, VT_ARRAY | VT_UI1,
     [](const VARIANT &v) { return bytes_are(v, {1, -2, 3}); }},
    {"no bytes", "([B)V", [](JNIEnv *e) { return byte_array(e, {}); }, VT_ARRAY | VT_UI1, [](const VARIANT &v) { return bytes_are(v, {}); }},
    {"a mebibyte", "([B)V", [](JNIEnv *e) { return byte_array(e, mebibyte()); }, VT_ARRAY | VT_UI1,
     [](const VARIANT &v) { return bytes_are(v, mebibyte()); }},
    {"null bytes", "([B)V", [](JNIEnv *) { return jvalue{.l = nullptr}; }, VT_EMPTY, [](const VARIANT &) { return true; }},
};

class AddOverload : public HashKeyNatives, public ::testing::WithParamInterface<add_row> {};

TEST_P(AddOverload, HandsThePeerOneTypedVariant) {
  const add_row &row = GetParam();
  const jvalue value = row.value(env_);
  env_->CallVoidMethodA(hash_.get(), method_of(env_, hash_.get(), "add", row.signature), &value);
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  // The character after the bracket begins the parameter type, and L and [ mark references. For a
  // primitive, .l would be the number's own bits taken as a reference.
  if (row.signature[1] == 'L' || row.signature[1] == '[') env_->DeleteLocalRef(value.l);
  // last_added() takes and releases the lock by itself. The guard below must come after it, since
  // locking a std::mutex twice on one thread is undefined.
  VARIANT v = last_added();
  EXPECT_EQ(V_VT(&v), row.vt);
  EXPECT_TRUE(row.holds(v));
  VariantClear(&v);
  std::lock_guard<std::mutex> guard(spies().lock);
  EXPECT_EQ(spies().added.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Overloads, AddOverload, ::testing::ValuesIn(add_rows), case_name<add_row>);

// XOR with different salts makes the buffers differ at every index, so a single stale byte from an
// earlier buffer shows. Salt 0 gives mebibyte() unchanged and -1 inverts the bits.
std::vector<jbyte> mebibyte_of(jbyte salt) {
  std::vector<jbyte> bytes = mebibyte();
  for (jbyte &b : bytes) b = static_cast<jbyte>(b ^ salt);
  return bytes;
}

// Buffers added one after another from one thread, of one length and of
// lengths in turn: each reaches the peer as its own bytes (a null one as
// VT_EMPTY), whatever memory the one before it left behind.
struct add_turns_row {
  const char *name;
  // nullopt stands for a Java null, an empty vector for an array of length 0.
  std::vector<std::optional<std::vector<jbyte>>> buffers;
};
void PrintTo(const add_turns_row &c, std::ostream *out) { *out << c.name; }

// The second row alternates 1048576 bytes with 3, so a short buffer follows a long one and the
// reverse; a length kept from the call before would show.
const add_turns_row add_turns_rows[] = {
    {"same_length_other_bytes", {mebibyte_of(0), mebibyte_of(0x5A), mebibyte_of(-1)}},
    {"lengths_in_turn", {mebibyte_of(0), std::vector<jbyte>{1, 2, 3}, mebibyte_of(7), std::vector<jbyte>{4, 5, 6}}},
    {"empty_and_null_between", {std::vector<jbyte>{9, 8}, std::vector<jbyte>{}, std::nullopt, std::vector<jbyte>{7, 6}}},
};

class AddTurns : public HashKeyNatives, public ::testing::WithParamInterface<add_turns_row> {};

TEST_P(AddTurns, EachBufferReachesThePeerAsItsOwnBytes) {
  const auto &buffers = GetParam().buffers;
  // The comparison waits until the last buffer has been added, so a later add that overwrote an
  // earlier record would be caught as well.
  for (const auto &buffer : buffers) {
    const jvalue value = buffer ? byte_array(env_, *buffer) : jvalue{.l = nullptr};
    env_->CallVoidMethodA(hash_.get(), method_of(env_, hash_.get(), "add", "([B)V"), &value);
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    env_->DeleteLocalRef(value.l);
  }
  std::lock_guard<std::mutex> guard(spies().lock);
  ASSERT_EQ(spies().added.size(), buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i) {
    // A reference into the spy's record, so unlike a copy from last_added() it is not cleared
    // here.
    const VARIANT &v = spies().added[i];
    if (!buffers[i]) {
      EXPECT_EQ(V_VT(&v), VT_EMPTY) << "buffer " << i;
      continue;
    }
    EXPECT_EQ(V_VT(&v), VT_ARRAY | VT_UI1) << "buffer " << i;
    EXPECT_TRUE(bytes_are(v, *buffers[i])) << "buffer " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, AddTurns, ::testing::ValuesIn(add_turns_rows), case_name<add_turns_row>);

struct object_row {
  const char *name;
  std::function<jobject(JNIEnv *)> make;
  VARTYPE vt;
  std::function<bool(const VARIANT &)> holds;
};

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const object_row &c, std::ostream *out) { *out << c.name; }

// Boxes through the static valueOf of the wrapper class. sig must name both the primitive and the
// wrapper returned, as in (I)Ljava/lang/Integer; and value must hold the matching union member.
jobject boxed(JNIEnv *env, const char *cls, const char *sig, jvalue value) {
  local_ref<jclass> c(env, env->FindClass(cls));
  return env->CallStaticObjectMethodA(c.get(), env->GetStaticMethodID(c.get(), "valueOf", sig), &value);
}

// The types match those of the add overloads, for example Byte to VT_INT and Character to VT_UI2.
// A null has no static type here, so it is VT_EMPTY even though the String overload of add sends a
// null as VT_BSTR. The Long is 1 << 40, whose low 32 bits are zero, so a cut value would be 0.
const object_row object_rows[] = {
    {"Integer", [](JNIEnv *e) { return boxed(e, "java/lang/Integer", "(I)Ljava/lang/Integer;", jvalue{.i = 7}); }, VT_I4,
     [](const VARIANT &v) { return V_I4(&v) == 7; }},
    {"Long", [](JNIEnv *e) { return boxed(e, "java/lang/Long", "(J)Ljava/lang/Long;", jvalue{.j = 1LL << 40}); }, VT_I8,
     [](const VARIANT &v) { return V_I8(&v) == 1LL << 40; }},
    {"Short", [](JNIEnv *e) { return boxed(e, "java/lang/Short", "(S)Ljava/lang/Short;", jvalue{.s = -2}); }, VT_I2,
     [](const VARIANT &v) { return V_I2(&v) == -2; }},
    {"Float", [](JNIEnv *e) { return boxed(e, "java/lang/Float", "(F)Ljava/lang/Float;", jvalue{.f = 1.5f}); }, VT_R4,
     [](const VARIANT &v) { return V_R4(&v) == 1.5f; }},
    {"Double", [](JNIEnv *e) { return boxed(e, "java/lang/Double", "(D)Ljava/lang/Double;", jvalue{.d = 1.5}); }, VT_R8,
     [](const VARIANT &v) { return V_R8(&v) == 1.5; }},
    {"Byte", [](JNIEnv *e) { return boxed(e, "java/lang/Byte", "(B)Ljava/lang/Byte;", jvalue{.b = -1}); }, VT_INT,
     [](const VARIANT &v) { return V_INT(&v) == -1; }},
    {"Character", [](JNIEnv *e) { return boxed(e, "java/lang/Character", "(C)Ljava/lang/Character;", jvalue{.c = u'A'}); }, VT_UI2,
     [](const VARIANT &v) { return V_UI2(&v) == 65; }},
    {"Boolean", [](JNIEnv *e) { return boxed(e, "java/lang/Boolean", "(Z)Ljava/lang/Boolean;", jvalue{.z = JNI_TRUE}); }, VT_BOOL,
     [](const VARIANT &v) { return V_BOOL(&v) == VARIANT_TRUE; }},
    {"String", [](JNIEnv *e) -> jobject { return e->NewStringUTF("text"); }, VT_BSTR, [](const VARIANT &v) { return bstr_is(v, u"text"); }},
    {"byte array", [](JNIEnv *e) -> jobject { return byte_array(e, {5, 6}).l; }, VT_ARRAY | VT_UI1,
     [](const VARIANT &v) { return bytes_are(v, {5, 6}); }},
    {"null", [](JNIEnv *) -> jobject { return nullptr; }, VT_EMPTY, [](const VARIANT &) { return true; }},
    {"a Key peer",
     [](JNIEnv *e) -> jobject {
       local_ref<jobject> key = new_object(e, "com/quillmere/signature/Key", "()V");
       // release() gives up ownership; otherwise the reference would be deleted on return.
       return key.release();
     },
     VT_DISPATCH, [](const VARIANT &v) { return V_DISPATCH(&v) != nullptr; }},
};

class ObjectConversion : public HashKeyNatives, public ::testing::WithParamInterface<object_row> {};

TEST_P(ObjectConversion, ReachesThePeerAsConverted) {
  const object_row &row = GetParam();
  local_ref<jobject> o(env_, row.make(env_));
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  {
    // Calls the conversion and the peer directly instead of through a Java method. The block ends
    // the peer pointer and the variant before the received copy is examined, so the check rests on
    // what the spy kept.
    auto peer = get_peer<IHash>(env_, hash_.get());
    variant v;
    ASSERT_TRUE(jobject_to_variant(env_, o.get(), v.get()));
    ASSERT_EQ(peer->Add(*v.get()), S_OK);
  }
  VARIANT received = last_added();
  EXPECT_EQ(V_VT(&received), row.vt);
  EXPECT_TRUE(row.holds(received));
  VariantClear(&received);
  // This row made a Key with a peer of its own, and TearDown closes just hash_.
  if (row.vt == VT_DISPATCH) {
    env_->CallVoidMethod(o.get(), method_of(env_, o.get(), "close", "()V"));
    EXPECT_FALSE(env_->ExceptionCheck());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ObjectConversion, ::testing::ValuesIn(object_rows), case_name<object_row>);

TEST_F(HashKeyNatives, TypeIsReadAndSetAndClearReachesThePeer) {
  // The value the getter is to answer. Writes are recorded apart from it in types_set, so the
  // later comparison with {3} also shows that the read added no entry.
  spies().type = 6;
  EXPECT_EQ(env_->CallIntMethod(hash_.get(), method_of(env_, hash_.get(), "type", "()I")), 6);
  ASSERT_FALSE(env_->ExceptionCheck());
  env_->CallVoidMethod(hash_.get(), method_of(env_, hash_.get(), "type", "(I)V"), 3);
  ASSERT_FALSE(env_->ExceptionCheck());
  env_->CallVoidMethod(hash_.get(), method_of(env_, hash_.get(), "clear", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck());
  std::lock_guard<std::mutex> guard(spies().lock);
  EXPECT_EQ(spies().types_set, std::vector<LONG>{3});
  EXPECT_EQ(spies().clears, 1);
}

// Digest bytes as the BSTR carries them: two per unit, low byte first.
std::u16string units_of(const std::vector<unsigned char> &bytes) {
  std::u16string units;
  // The bytes 0a 00 ff 10 become the units 0x000a and 0x10ff. An odd count leaves zero in the high
  // byte of the last unit.
  for (size_t i = 0; i < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0)));
  return units;
}

TEST_F(HashKeyNatives, TheDigestTextIsEveryByteInHexadecimalWithoutLeadingZeros) {
  struct digest_case {
    std::vector<unsigned char> bytes;
    const char *text;
  };
  // The bytes are written one by one without padding: 0a, 00, ff and 10 give a, 0, ff and 10,
  // joined as a0ff10. A zero byte still yields one 0, so 00 00 ab cd begins with 00. The number of
  // digits therefore varies with the bytes.
  const digest_case cases[] = {
      {{0x0a, 0x00, 0xff, 0x10}, "a0ff10"},
      {{0x01, 0x02}, "12"},
      {{0x10, 0x20}, "1020"},
      {std::vector<unsigned char>(16, 0xff), "ffffffffffffffffffffffffffffffff"},
      {{0x01, 0x02, 0x00, 0x00, 0x03, 0x04}, "120034"},  // past a zero unit: the whole digest
      {{0x00, 0x00, 0xab, 0xcd}, "00abcd"},
      {{}, ""},
  };
  for (const digest_case &c : cases) {
    spies().digest = units_of(c.bytes);
    EXPECT_EQ(digest_text(), c.text);
  }
  // A null BSTR from the peer has to read like the empty digest in the last case, without an
  // exception.
  spies().null_digest = true;
  EXPECT_EQ(digest_text(), "");
}

TEST_F(HashKeyNatives, KeySetPassesTheTypeAndAnOmittedMaterial) {
  local_ref<jobject> key = new_object(env_, "com/quillmere/signature/Key", "()V");
  ASSERT_TRUE(key) << take_exception_message(env_);
  local_ref<jclass> key_class(env_, env_->GetObjectClass(key.get()));
  // The code is asked of the Java class and then checked at the peer, where types_set must hold 5.
  const jint sha256 = env_->CallStaticIntMethod(key_class.get(), env_->GetStaticMethodID(key_class.get(), "_sha256", "()I"));
  ASSERT_FALSE(env_->ExceptionCheck());
  env_->CallVoidMethod(key.get(), method_of(env_, key.get(), "set", "(I)V"), sha256);
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  spies().type = 5;
  EXPECT_EQ(env_->CallIntMethod(key.get(), method_of(env_, key.get(), "type", "()I")), 5);
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  env_->CallVoidMethod(key.get(), method_of(env_, key.get(), "close", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);

  std::lock_guard<std::mutex> guard(spies().lock);
  ASSERT_EQ(spies().key_material.size(), 1u);
  EXPECT_EQ(spies().types_set, std::vector<LONG>{5});
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how COM marks an omitted optional argument; VT_EMPTY
  // would count as a value passed.
  EXPECT_EQ(V_VT(&spies().key_material[0]), VT_ERROR);
  EXPECT_EQ(V_ERROR(&spies().key_material[0]), DISP_E_PARAMNOTFOUND);
}

TEST_F(HashKeyNatives, APeerFailureCarriesItsDescriptionOnlyWhenThePeerSupportsErrorInformation) {
  spies().failure = E_INVALIDARG;
  spies().failure_description = u"the spy refuses";
  env_->CallVoidMethod(hash_.get(), method_of(env_, hash_.get(), "add", "(I)V"), 1);
  // The message consists of the HRESULT, the system's text for it and, after a line break, the
  // peer's description. digest_text() then repeats the check on a native that returns a value.
  EXPECT_EQ(take_exception_message(env_), "COM error: [0x80070057] The parameter is incorrect.\r\nthe spy refuses");
  EXPECT_EQ(digest_text(), "<exception> COM error: [0x80070057] The parameter is incorrect.\r\nthe spy refuses");

  // An object answers the same interfaces all its life: a new peer that
  // does not support error information.
  spies().supports_error_info = false;
  {
    local_ref<jobject> other = new_object(env_, "com/quillmere/signature/Hash", "()V");
    ASSERT_TRUE(other) << take_exception_message(env_);
    env_->CallIntMethod(other.get(), method_of(env_, other.get(), "type", "()I"));
    EXPECT_EQ(take_exception_message(env_), "COM error: [0x80070057] The parameter is incorrect.");
    env_->CallVoidMethod(other.get(), method_of(env_, other.get(), "close", "()V"));
    EXPECT_FALSE(env_->ExceptionCheck());
  }

  spies().supports_error_info = true;
  // The message ends at 4095 characters. The part before the description takes 53 of them with its
  // line break, so 4042 of the 5000 letters remain. hash_ serves again because its peer was made
  // while error information was supported.
  spies().failure_description = std::u16string(5000, u'd');
  env_->CallVoidMethod(hash_.get(), method_of(env_, hash_.get(), "clear", "()V"));
  const std::string message = take_exception_message(env_);
  EXPECT_EQ(message.size(), 4095u);
  EXPECT_EQ(message, ("COM error: [0x80070057] The parameter is incorrect.\r\n" + std::string(5000, 'd')).substr(0, 4095));
  spies().failure = S_OK;
}

}  // namespace
