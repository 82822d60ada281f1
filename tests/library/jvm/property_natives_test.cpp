// The getProperty and setProperty natives of the seven classes with named
// properties against a spy peer posing as each class's interface: the
// VARIANT each setProperty overload sends (type and value), what each read
// VARIANT becomes in Java, names passed through unchanged, peer failures and
// closed objects as their exact Java exceptions, and the trace records of
// the SigCtl and WizCtl exports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "jvm/property_spy.h"
#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"
#include "quillmere/jni/handle.h"
#include "quillmere/jni/trace.h"
#include "support/case_names.h"
#include "support/jvm.h"
#include "support/thread_trace.h"

using namespace quillmere::jni;
using namespace qmvk_test;
namespace fs = std::filesystem;

namespace {

// The slot of an operation at `position` of an interface whose own
// operations follow `before` others after IDispatch's seven.
constexpr std::size_t slot(std::size_t before, std::size_t position) { return 7 + before + position - 1; }

// One Java class and how to imitate its peer. The flags decide which overloads a test may call and
// whether trace output is expected, so a wrong flag changes the generated cases as well as the
// expectations.
struct property_class {
  const char *name;  // the Java class, as in its JNI name
  property_slots slots;
  bool readable;       // has getProperty
  bool takes_objects;  // has setProperty(String, Object)
  bool traced;         // its exports write entry and exit records
};

// Each slots entry holds the interface, the read slot and the write slot. For WizCtl$InputObj the
// read is the tenth operation, so slot(0, 10) = 7 + 0 + 10 - 1 = 16; for SigObj eighteen inherited
// operations come first, so slot(18, 5) = 29. SigCtl has no getProperty, and its read slot is 0.
const property_class classes[] = {
    {"DynamicCapture", {&QmSigCOMLib::IID_IDynamicCapture, slot(0, 3), slot(0, 2)}, true, true, false},
    {"eSeal", {&QmSigCOMLib::IID_IeSeal, slot(0, 22), slot(0, 21)}, true, false, false},
    {"SigCtl", {&QmSigCOMLib::IID_ISigCtl, 0, slot(0, 58)}, false, true, true},
    {"SigObj", {&QmSigCOMLib::IID_ISigObj2, slot(18, 5), slot(18, 4)}, true, false, false},
    {"WizCtl", {&QmWizCOMLib::IID_IWizCtl, slot(0, 32), slot(0, 33)}, true, true, true},
    {"WizCtl$InputObj", {&QmWizCOMLib::IID_IInputObj, slot(0, 10), slot(0, 11)}, true, false, false},
    {"WizCtl$ObjectOptions", {&QmWizCOMLib::IID_IObjectOptions, slot(0, 1), slot(0, 2)}, true, false, false},
};

std::string class_path(const property_class &c) { return std::string("com/quillmere/signature/") + c.name; }

// Compares by the BSTR's stored length, so characters after an embedded NUL count too. A null BSTR
// never matches, not even an empty text.
bool bstr_is(const VARIANT &v, const std::u16string &text) {
  return V_BSTR(&v) && std::u16string(reinterpret_cast<const char16_t *>(V_BSTR(&v)), SysStringLen(V_BSTR(&v))) == text;
}

// False for a null array, for more than one dimension and for another length, so the bytes are
// compared only when both sides have the same number.
bool bytes_are(const VARIANT &v, const std::vector<jbyte> &bytes) {
  SAFEARRAY *array = V_ARRAY(&v);
  if (!array || SafeArrayGetDim(array) != 1 || array->rgsabound[0].cElements != bytes.size()) return false;
  void *data = nullptr;
  if (SafeArrayAccessData(array, &data) != S_OK) return false;
  // An empty vector may have a null data pointer, which memcmp must not be given.
  const bool same = bytes.empty() || std::memcmp(data, bytes.data(), bytes.size()) == 0;
  SafeArrayUnaccessData(array);
  return same;
}

// Returns a plain local reference; a caller wraps it in local_ref to have it released.
jobject byte_array(JNIEnv *env, const std::vector<jbyte> &bytes) {
  jbyteArray a = env->NewByteArray(static_cast<jsize>(bytes.size()));
  env->SetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), bytes.data());
  return a;
}

// Boxes a primitive through the class's static valueOf. The signature must name the primitive and
// the box, as in "(I)Ljava/lang/Integer;".
jobject boxed(JNIEnv *env, const char *cls, const char *sig, jvalue value) {
  local_ref<jclass> c(env, env->FindClass(cls));
  jobject o = env->CallStaticObjectMethodA(c.get(), env->GetStaticMethodID(c.get(), "valueOf", sig), &value);
  env->ExceptionCheck();  // valueOf does not throw; -Xcheck:jni wants the check
  return o;
}

// A Java object of the class bound to a fresh spy, and the calls on it.
class PropertyNatives {
 protected:
  // The record is emptied before the new spy can write to it, and the object is allocated without
  // a peer so that the spy is the only one it gets. When allocation fails the assertion leaves
  // just this helper, but the fatal failure makes GoogleTest skip the test body.
  void bind(const property_class &c) {
    env_ = jni();
    property_spy_calls().reset();
    object_ = allocate(env_, class_path(c).c_str());
    ASSERT_TRUE(object_) << take_exception_message(env_);
    spy_.emplace(env_, object_.get(), c.slots);
  }
  // Ends the spy while the Java object and env_ still exist.
  void unbind() { spy_.reset(); }

  // setProperty(name, value) of the overload `value_sig` ("I", "Ljava/lang/String;", ...).
  void set(jstring name, const char *value_sig, jvalue value) {
    // For "I" this gives "(Ljava/lang/String;I)V". The signature alone picks the overload, so the
    // jvalue member that was filled must match it.
    const std::string sig = std::string("(Ljava/lang/String;") + value_sig + ")V";
    jmethodID method = method_of(env_, object_.get(), "setProperty", sig.c_str());
    ASSERT_NE(method, nullptr) << sig;
    // The array form of the call takes each kind of argument as a jvalue, so one helper serves
    // primitives and references.
    const jvalue args[] = {jvalue{.l = name}, value};
    env_->CallVoidMethodA(object_.get(), method, args);
  }
  // A Java exception stays pending for the caller to take, and the reference is then empty. Only
  // classes marked readable have this method.
  local_ref<jobject> get(jstring name) {
    jmethodID method = method_of(env_, object_.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/Object;");
    EXPECT_NE(method, nullptr);
    return local_ref<jobject>(env_, env_->CallObjectMethod(object_.get(), method, name));
  }
  // The length is counted in UTF-16 units and passed explicitly, so a name may hold a NUL or be
  // empty.
  local_ref<jstring> text(const char16_t *s, size_t n) {
    return local_ref<jstring>(env_, env_->NewString(reinterpret_cast<const jchar *>(s), static_cast<jsize>(n)));
  }

  JNIEnv *env_ = nullptr;
  local_ref<jobject> object_;
  std::optional<bound_property_spy> spy_;
};

// What one setProperty overload is given and what the peer must receive.
struct set_row {
  const char *name;
  const char *value_sig;
  // When this is empty the row's primitive is sent; otherwise its result is sent, which may be a
  // null reference.
  std::function<jobject(JNIEnv *)> make;  // for the reference types
  jvalue primitive;
  VARTYPE vt;
  std::function<bool(const VARIANT &)> holds;
  // Such rows are paired only with classes that have setProperty(String, Object).
  bool object_overload = false;
};

// A few types are not the obvious ones: a byte goes as VT_INT, a char as VT_UI2, and true as -1,
// the value of VARIANT_TRUE. A null String stays a VT_BSTR with a null pointer, while a null array
// or Object becomes VT_EMPTY. The text with the NUL has 5 units: a, NUL, two surrogates and b.
const set_row set_rows[] = {
    {"boolean true", "Z", nullptr, {.z = JNI_TRUE}, VT_BOOL, [](const VARIANT &v) { return V_BOOL(&v) == -1; }},
    {"boolean false", "Z", nullptr, {.z = JNI_FALSE}, VT_BOOL, [](const VARIANT &v) { return V_BOOL(&v) == 0; }},
    {"byte -1", "B", nullptr, {.b = -1}, VT_INT, [](const VARIANT &v) { return V_INT(&v) == -1; }},
    {"char A", "C", nullptr, {.c = u'A'}, VT_UI2, [](const VARIANT &v) { return V_UI2(&v) == 65; }},
    {"short", "S", nullptr, {.s = -300}, VT_I2, [](const VARIANT &v) { return V_I2(&v) == -300; }},
    {"int", "I", nullptr, {.i = 123456789}, VT_I4, [](const VARIANT &v) { return V_I4(&v) == 123456789; }},
    {"long 2 to the 40", "J", nullptr, {.j = 1LL << 40}, VT_I8, [](const VARIANT &v) { return V_I8(&v) == 1099511627776LL; }},
    {"float", "F", nullptr, {.f = 3.5f}, VT_R4, [](const VARIANT &v) { return V_R4(&v) == 3.5f; }},
    {"double", "D", nullptr, {.d = 3.5}, VT_R8, [](const VARIANT &v) { return V_R8(&v) == 3.5; }},
    {"String", "Ljava/lang/String;", [](JNIEnv *e) -> jobject { return e->NewString(reinterpret_cast<const jchar *>(u"a\0\U0001F58Bb"), 5); },
     {}, VT_BSTR, [](const VARIANT &v) { return bstr_is(v, std::u16string(u"a\0\U0001F58Bb", 5)); }},
    {"null String", "Ljava/lang/String;", [](JNIEnv *) -> jobject { return nullptr; }, {}, VT_BSTR,
     [](const VARIANT &v) { return V_BSTR(&v) == nullptr; }},
    {"bytes", "[B", [](JNIEnv *e) { return byte_array(e, {1, -2, 3}); }, {}, VT_ARRAY | VT_UI1,
     [](const VARIANT &v) { return bytes_are(v, {1, -2, 3}); }},
    {"null bytes", "[B", [](JNIEnv *) -> jobject { return nullptr; }, {}, VT_EMPTY, [](const VARIANT &) { return true; }},
    {"Integer as Object", "Ljava/lang/Object;", [](JNIEnv *e) { return boxed(e, "java/lang/Integer", "(I)Ljava/lang/Integer;", jvalue{.i = 5}); },
     {}, VT_I4, [](const VARIANT &v) { return V_I4(&v) == 5; }, true},
    {"Boolean as Object", "Ljava/lang/Object;", [](JNIEnv *e) { return boxed(e, "java/lang/Boolean", "(Z)Ljava/lang/Boolean;", jvalue{.z = JNI_TRUE}); },
     {}, VT_BOOL, [](const VARIANT &v) { return V_BOOL(&v) == -1; }, true},
    {"String as Object", "Ljava/lang/Object;", [](JNIEnv *e) -> jobject { return e->NewStringUTF("text"); }, {}, VT_BSTR,
     [](const VARIANT &v) { return bstr_is(v, u"text"); }, true},
    {"bytes as Object", "Ljava/lang/Object;", [](JNIEnv *e) { return byte_array(e, {7}); }, {}, VT_ARRAY | VT_UI1,
     [](const VARIANT &v) { return bytes_are(v, {7}); }, true},
    {"null Object", "Ljava/lang/Object;", [](JNIEnv *) -> jobject { return nullptr; }, {}, VT_EMPTY,
     [](const VARIANT &) { return true; }, true},
};

using set_case = std::tuple<property_class, set_row>;

// Thirteen rows apply to all seven classes and five more to the three that take objects: 7 * 13 +
// 3 * 5 = 106 cases.
std::vector<set_case> set_cases() {
  std::vector<set_case> cases;
  for (const property_class &c : classes)
    for (const set_row &r : set_rows)
      if (!r.object_overload || c.takes_objects) cases.emplace_back(c, r);
  return cases;
}

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const property_class &c, std::ostream *out) { *out << c.name; }
void PrintTo(const set_row &r, std::ostream *out) { *out << r.name; }

// GoogleTest accepts only letters, digits and underscores here, so "WizCtl$InputObj null String"
// becomes "WizCtl_InputObj_null_String". Two rows whose names differ only in punctuation would
// collide.
template <class Row> std::string class_and_row(const ::testing::TestParamInfo<std::tuple<property_class, Row>> &info) {
  std::string name = std::string(std::get<0>(info.param).name) + " " + std::get<1>(info.param).name;
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}



class SetProperty : public PropertyNatives, public ::testing::TestWithParam<set_case> {
 protected:
  void SetUp() override { bind(std::get<0>(GetParam())); }
  void TearDown() override { unbind(); }
};

TEST_P(SetProperty, HandsThePeerTheValueAsOneTypedVariantAndAClearedFlag) {
  const set_row &row = std::get<1>(GetParam());
  local_ref<jstring> name = text(u"Prop", 4);
  // Holds the argument until the call and the checks are over; for a primitive row it is empty.
  local_ref<jobject> reference(env_, row.make ? row.make(env_) : nullptr);
  set(name.get(), row.value_sig, row.make ? jvalue{.l = reference.get()} : row.primitive);
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  property_calls &calls = property_spy_calls();
  std::lock_guard<std::mutex> guard(calls.lock);
  // Asserted before the element is read, since with no recorded call the index would be out of
  // range.
  ASSERT_EQ(calls.values.size(), 1u);
  EXPECT_EQ(V_VT(&calls.values[0]), row.vt);
  EXPECT_TRUE(row.holds(calls.values[0]));
  // The flag must reach the peer as VARIANT_FALSE and not as whatever the memory held.
  EXPECT_EQ(calls.flags, std::vector<VARIANT_BOOL>{0});
  EXPECT_EQ(calls.names, std::vector<std::optional<std::u16string>>{u"Prop"});
}

INSTANTIATE_TEST_SUITE_P(Overloads, SetProperty, ::testing::ValuesIn(set_cases()), class_and_row<set_row>);

class EachClass : public PropertyNatives, public ::testing::TestWithParam<property_class> {
 protected:
  void SetUp() override { bind(GetParam()); }
  void TearDown() override { unbind(); }
};

TEST_P(EachClass, OffersTheObjectOverloadAndGetPropertyOnlyWhereItShould) {
  const property_class &c = GetParam();
  EXPECT_EQ(method_of(env_, object_.get(), "setProperty", "(Ljava/lang/String;Ljava/lang/Object;)V") != nullptr, c.takes_objects);
  // Looking up a method that does not exist leaves a NoSuchMethodError pending, which must be
  // cleared before the next JNI call.
  env_->ExceptionClear();
  EXPECT_EQ(method_of(env_, object_.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/Object;") != nullptr, c.readable);
  env_->ExceptionClear();
}

// The classes with a setProperty(String, Object) overload.
class ObjectOverload : public EachClass {};

// Picks DynamicCapture, SigCtl and WizCtl, so tests of the Object overload need no check for
// classes that lack it.
std::vector<property_class> classes_taking_objects() {
  std::vector<property_class> taking;
  for (const property_class &c : classes)
    if (c.takes_objects) taking.push_back(c);
  return taking;
}

TEST_P(ObjectOverload, APeerOfTheSignatureObjectGoesAsObjectAsItsDispatchInterface) {
  // Made through its constructor, so unlike the object under test it has a real COM peer to hand
  // over.
  local_ref<jobject> signature = new_object(env_, "com/quillmere/signature/SigObj", "()V");
  ASSERT_TRUE(signature) << take_exception_message(env_);
  local_ref<jstring> name = text(u"Signature", 9);
  set(name.get(), "Ljava/lang/Object;", jvalue{.l = signature.get()});
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  {
    property_calls &calls = property_spy_calls();
    std::lock_guard<std::mutex> guard(calls.lock);
    ASSERT_EQ(calls.values.size(), 1u);
    ASSERT_EQ(V_VT(&calls.values[0]), VT_DISPATCH);
    ASSERT_NE(V_DISPATCH(&calls.values[0]), nullptr);
    void *object = nullptr;
    // VT_DISPATCH alone would fit any automation object; asking for ISigObj shows that the pointer
    // leads to a signature object.
    EXPECT_EQ(V_DISPATCH(&calls.values[0])->QueryInterface(QmSigCOMLib::IID_ISigObj, &object), S_OK);
    // A successful QueryInterface added a reference, which is given back here.
    if (object) static_cast<IUnknown *>(object)->Release();
  }
  // Empties the record, dispatch pointer included, before the signature object is closed. The
  // block above has released the lock by now.
  property_spy_calls().reset();
  env_->CallVoidMethod(signature.get(), method_of(env_, signature.get(), "close", "()V"));
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_P(ObjectOverload, APlainObjectHasNoConversionAndNeverReachesThePeer) {
  local_ref<jobject> plain = new_object(env_, "java/lang/Object", "()V");
  local_ref<jstring> name = text(u"Prop", 4);
  set(name.get(), "Ljava/lang/Object;", jvalue{.l = plain.get()});
  EXPECT_EQ(take_exception_message(env_), "Conversion of java object to COM variant not implemented for the type provided");
  std::lock_guard<std::mutex> guard(property_spy_calls().lock);
  // The conversion must fail before the call goes out, so the peer has not even seen the name.
  EXPECT_TRUE(property_spy_calls().names.empty());
}

TEST_P(EachClass, PassesEveryNameUnchanged) {
  struct name_case {
    const char16_t *text;
    size_t length;
  };
  // The names cover an empty text, an embedded NUL, a surrogate pair followed by 0xFFFF, which
  // makes 3 units, and a null reference. A path through C strings or UTF-8 would alter some of
  // them.
  const name_case names[] = {{u"hWnd", 4}, {u"", 0}, {u"a\0b", 3}, {u"\U0001F58B\xFFFF", 3}, {nullptr, 0}};
  std::vector<std::optional<std::u16string>> expected;
  for (const name_case &n : names) {
    local_ref<jstring> name = n.text ? text(n.text, n.length) : local_ref<jstring>(env_, nullptr);
    set(name.get(), "I", jvalue{.i = 1});
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    if (GetParam().readable) {
      get(name.get());
      ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    }
    // Null and empty names must stay distinct: a null reference is expected as nullopt, u"" as an
    // empty string.
    const std::optional<std::u16string> sent = n.text ? std::optional<std::u16string>(std::u16string(n.text, n.length)) : std::nullopt;
    // A readable class sends each name twice, first for the write and then for the read. Five
    // names thus give ten entries, and five for SigCtl.
    expected.insert(expected.end(), GetParam().readable ? 2 : 1, sent);
  }
  std::lock_guard<std::mutex> guard(property_spy_calls().lock);
  EXPECT_EQ(property_spy_calls().names, expected);
}

TEST_P(EachClass, APeerFailureBecomesTheComErrorWithThePeersDescription) {
  struct failure_case {
    HRESULT hr;
    const char *message;
  };
  // The expected text is the error code in hexadecimal, the system's message for it, a line break
  // and the description set by the peer.
  const failure_case failures[] = {
      {E_INVALIDARG, "COM error: [0x80070057] The parameter is incorrect.\r\nno property Prop"},
      {DISP_E_UNKNOWNNAME, "COM error: [0x80020006] Unknown name.\r\nno property Prop"},
  };
  local_ref<jstring> name = text(u"Prop", 4);
  for (const failure_case &f : failures) {
    {
      // Only the setup runs under the lock, which is released before the call goes through the
      // spy.
      std::lock_guard<std::mutex> guard(property_spy_calls().lock);
      property_spy_calls().failure = f.hr;
      property_spy_calls().failure_description = u"no property Prop";
    }
    set(name.get(), "Z", jvalue{.z = JNI_TRUE});
    // Taking the message also removes the pending exception, so the read below starts without one.
    EXPECT_EQ(take_exception_message(env_), f.message);
    if (GetParam().readable) {
      // A failed read must return null as well as raise the exception.
      EXPECT_EQ(get(name.get()).get(), nullptr);
      EXPECT_EQ(take_exception_message(env_), f.message);
    }
  }
}

TEST_P(EachClass, AClosedObjectIsRefusedBeforeThePeer) {
  // Zero is the handle of a closed object. The spy is still alive, so a call that got past the
  // check would be recorded.
  set_handle(env_, object_.get(), 0);
  local_ref<jstring> name = text(u"Prop", 4);
  set(name.get(), "D", jvalue{.d = 1});
  EXPECT_EQ(take_exception_message(env_), "std::exception - Attempt to use closed object");
  // The primitive and the array overload are separate exports, so each needs its own check for a
  // closed object.
  local_ref<jobject> bytes(env_, byte_array(env_, {1}));
  set(name.get(), "[B", jvalue{.l = bytes.get()});
  EXPECT_EQ(take_exception_message(env_), "std::exception - Attempt to use closed object");
  if (GetParam().readable) {
    EXPECT_EQ(get(name.get()).get(), nullptr);
    EXPECT_EQ(take_exception_message(env_), "std::exception - Attempt to use closed object");
  }
  // Neither the writes nor the read may have reached the peer.
  std::lock_guard<std::mutex> guard(property_spy_calls().lock);
  EXPECT_TRUE(property_spy_calls().names.empty());
}

INSTANTIATE_TEST_SUITE_P(Classes, EachClass, ::testing::ValuesIn(classes), case_name<property_class>);
INSTANTIATE_TEST_SUITE_P(Classes, ObjectOverload, ::testing::ValuesIn(classes_taking_objects()), case_name<property_class>);

// What a read VARIANT becomes in Java: the class name of the result and its
// text (String.valueOf, or the bytes), or the exception.
struct get_row {
  const char *name;
  // Writes the VARIANT that the spy hands out for the read; a row that writes nothing leaves it
  // empty.
  std::function<void(VARIANT *)> answer;
  const char *java_class;  // null: a null result
  // In the form describe gives: "-7" for an Integer, "1,-1," for the bytes 1 and 0xFF.
  std::string value;
  const char *exception;   // null: none
};

// Bytes print as signed numbers with a comma after each, since String.valueOf would print an
// array's identity instead of its content. Other objects go through String.valueOf.
std::string describe(JNIEnv *env, jobject o) {
  if (!o) return "";
  if (env->IsInstanceOf(o, local_ref<jclass>(env, env->FindClass("[B")).get())) {
    auto a = static_cast<jbyteArray>(o);
    std::vector<jbyte> bytes(static_cast<size_t>(env->GetArrayLength(a)));
    env->GetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), bytes.data());
    std::string text;
    for (jbyte b : bytes) text += std::to_string(b) + ",";
    return text;
  }
  local_ref<jclass> string_class(env, env->FindClass("java/lang/String"));
  local_ref<jstring> s(env, static_cast<jstring>(env->CallStaticObjectMethod(
                                string_class.get(), env->GetStaticMethodID(string_class.get(), "valueOf", "(Ljava/lang/Object;)Ljava/lang/String;"), o)));
  if (env->ExceptionCheck()) return "<exception> " + take_exception_message(env);
  return utf8_of(env, s.get());
}

// Class.getName uses dots and gives "[B" for a byte array, so the expected names differ from the
// slashed ones FindClass takes. The object must not be null.
std::string class_of(JNIEnv *env, jobject o) {
  local_ref<jclass> c(env, env->GetObjectClass(o));
  local_ref<jclass> class_class(env, env->FindClass("java/lang/Class"));
  local_ref<jstring> n(env, static_cast<jstring>(env->CallObjectMethod(
                                c.get(), env->GetMethodID(class_class.get(), "getName", "()Ljava/lang/String;"))));
  if (env->ExceptionCheck()) return "<exception> " + take_exception_message(env);
  return utf8_of(env, n.get());
}

// Builds a zero-based byte array and hands it to the VARIANT, which owns it from then on. The
// VARIANT should be empty before, as an old value would be overwritten without being freed.
void put_bytes(VARIANT *v, std::vector<unsigned char> bytes) {
  SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void *data = nullptr;
  SafeArrayAccessData(array, &data);
  std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  V_VT(v) = VT_ARRAY | VT_UI1;
  V_ARRAY(v) = array;
}

const char *const no_conversion = "Conversion of COM variant to java object not implemented";

// Reading converts fewer types than writing sends: setProperty(boolean) sends a VT_BOOL, but a
// VT_BOOL read back raises an exception, and so do VT_R8 and VT_I8. Rows with an exception also
// name no class, so their result must be null.
const get_row get_rows[] = {
    {"empty is null", [](VARIANT *) {}, nullptr, "", nullptr},
    {"null is null", [](VARIANT *v) { V_VT(v) = VT_NULL; }, nullptr, "", nullptr},
    {"I4 is an Integer", [](VARIANT *v) { V_VT(v) = VT_I4; V_I4(v) = -7; }, "java.lang.Integer", "-7", nullptr},
    {"BSTR is a String", [](VARIANT *v) { V_VT(v) = VT_BSTR; V_BSTR(v) = SysAllocString(OLESTR("pad")); }, "java.lang.String", "pad",
     nullptr},
    {"bytes are a byte array", [](VARIANT *v) { put_bytes(v, {1, 0xFF}); }, "[B", "1,-1,", nullptr},
    {"BOOL has no conversion", [](VARIANT *v) { V_VT(v) = VT_BOOL; V_BOOL(v) = VARIANT_TRUE; }, nullptr, "", no_conversion},
    {"R8 has no conversion", [](VARIANT *v) { V_VT(v) = VT_R8; V_R8(v) = 1; }, nullptr, "", no_conversion},
    {"I8 has no conversion", [](VARIANT *v) { V_VT(v) = VT_I8; V_I8(v) = 1; }, nullptr, "", no_conversion},
};

void PrintTo(const get_row &r, std::ostream *out) { *out << r.name; }

using get_case = std::tuple<property_class, get_row>;

// Eight rows for each of the six readable classes give 48 cases; SigCtl has no getProperty and is
// left out.
std::vector<get_case> get_cases() {
  std::vector<get_case> cases;
  for (const property_class &c : classes)
    if (c.readable)
      for (const get_row &r : get_rows) cases.emplace_back(c, r);
  return cases;
}

class GetProperty : public PropertyNatives, public ::testing::TestWithParam<get_case> {
 protected:
  void SetUp() override { bind(std::get<0>(GetParam())); }
  void TearDown() override { unbind(); }
};

TEST_P(GetProperty, ConvertsTheReadVariantByTheObjectTable) {
  const get_row &row = std::get<1>(GetParam());
  {
    std::lock_guard<std::mutex> guard(property_spy_calls().lock);
    row.answer(&property_spy_calls().answer);
  }
  local_ref<jstring> name = text(u"Prop", 4);
  local_ref<jobject> result = get(name.get());
  // An expected exception is taken first, because the JNI calls that inspect the result must not
  // run with one pending.
  if (row.exception) {
    EXPECT_EQ(take_exception_message(env_), row.exception);
  } else {
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  if (!row.java_class) {
    EXPECT_EQ(result.get(), nullptr);
  } else {
    ASSERT_NE(result.get(), nullptr);
    EXPECT_EQ(class_of(env_, result.get()), row.java_class);
    EXPECT_EQ(describe(env_, result.get()), row.value);
  }
  std::lock_guard<std::mutex> guard(property_spy_calls().lock);
  // The peer is read exactly once, also when the conversion fails afterwards.
  EXPECT_EQ(property_spy_calls().reads, 1);
}

INSTANTIATE_TEST_SUITE_P(Variants, GetProperty, ::testing::ValuesIn(get_cases()), class_and_row<get_row>);


// The trace of this thread while a class's property natives run: every
// record line without its ids and time stamp.
class PropertyTraces : public PropertyNatives, public ::testing::TestWithParam<property_class> {
 protected:
  void SetUp() override {
    // Tracing starts before the object is bound. If it cannot start, bind is not reached and the
    // test body is skipped, yet TearDown still runs; unbind then finds an empty optional and does
    // nothing.
    ASSERT_NO_FATAL_FAILURE(trace_.start("property-traces.log"));
    bind(GetParam());
  }
  void TearDown() override {
    unbind();
    trace_.stop();
  }
  std::vector<std::string> lines() { return trace_.lines(); }

  thread_trace trace_;
};

struct set_overload {
  // The argument part of a JNI export name, where "_2" stands for a semicolon and "_3" for an
  // opening bracket: "[B" becomes "_3B". It must describe the same type as value_sig.
  const char *code;  // as the export's name ends
  const char *value_sig;
  jvalue value;
};

TEST_P(PropertyTraces, SigCtlAndWizCtlExportsWriteEntryAndExitAndWizCtlsReadAlsoItsResult) {
  const property_class &c = GetParam();
  {
    std::lock_guard<std::mutex> guard(property_spy_calls().lock);
    // The read then gives an Integer, so the traced result is a reference that is not null and its
    // text begins with 0x.
    V_VT(&property_spy_calls().answer) = VT_I4;
    V_I4(&property_spy_calls().answer) = 9;
  }
  // Null references are enough for the last three, since only the records matter here and not what
  // the peer receives.
  const set_overload overloads[] = {
      {"Z", "Z", {.z = JNI_TRUE}},  {"B", "B", {.b = 1}},
      {"C", "C", {.c = u'c'}},      {"S", "S", {.s = 2}},
      {"I", "I", {.i = 3}},         {"J", "J", {.j = 4}},
      {"F", "F", {.f = 5}},         {"D", "D", {.d = 6}},
      {"Ljava_lang_String_2", "Ljava/lang/String;", {.l = nullptr}},
      {"_3B", "[B", {.l = nullptr}},
      {"Ljava_lang_Object_2", "Ljava/lang/Object;", {.l = nullptr}},
  };
  local_ref<jstring> name = text(u"Prop", 4);
  std::vector<std::string> expected;
  // JNI writes the dollar sign of a nested class as _00024, so these two names cannot be used as
  // they stand.
  const std::string prefix = std::string("Java_com_quillmere_signature_") + (c.name == std::string("WizCtl$InputObj") ? "WizCtl_00024InputObj"
                                                                             : c.name == std::string("WizCtl$ObjectOptions") ? "WizCtl_00024ObjectOptions"
                                                                                                                            : c.name);
  for (const set_overload &o : overloads) {
    // The method does not exist in such a class, and set would fail on looking it up.
    if (o.code[0] == 'L' && std::strcmp(o.code, "Ljava_lang_Object_2") == 0 && !c.takes_objects) continue;
    set(name.get(), o.value_sig, o.value);
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    // The overload with an int on WizCtl is expected as "=>
    // Java_com_quillmere_signature_WizCtl_setProperty__Ljava_lang_String_2I", followed at once by
    // its exit.
    expected.push_back("=> " + prefix + "_setProperty__Ljava_lang_String_2" + o.code);
    expected.push_back("<=");
  }
  if (c.readable) {
    local_ref<jobject> result = get(name.get());
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    expected.push_back("=> " + prefix + "_getProperty");
    // Only the start of the result's text is expected, because the address after 0x changes from
    // run to run.
    if (c.traced) expected.push_back("RET: " + prefix + "_getProperty 0x");
    expected.push_back("<=");
  }
  // The calls were still made for the untraced classes, so a single line from them fails the
  // comparison. For the traced ones, eleven overloads give 22 lines for SigCtl, and the read
  // brings WizCtl to 25.
  if (!c.traced) expected.clear();

  // Each line reduced to its kind, function and (for RET) the start of its text.
  static const std::regex record(R"(^\s*(=>|RET:)\[[^\]]*vkj_properties\.cpp@\s*\d+\] (\w+)\(\) -- (0x)?.*$)");
  std::vector<std::string> seen;
  for (const std::string &line : lines()) {
    std::smatch m;
    if (std::regex_match(line, m, record)) {
      // The third group is empty when the text does not begin with 0x, so a RET record of another
      // form does not match the expected line.
      seen.push_back(m[1].str() + " " + m[2].str() + (m[1] == "RET:" ? " " + m[3].str() : ""));
    } else if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' ')) == "<=") {
      // An exit record carries no function name, only the arrow after its indentation, so exits
      // are matched by their order alone.
      seen.push_back("<=");
    } else {
      // An unknown line is kept and not skipped, so an extra or changed record shows up in the
      // failure output with its full text.
      seen.push_back("<unexpected> " + line);
    }
  }
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Classes, PropertyTraces, ::testing::ValuesIn(classes), case_name<property_class>);

}  // namespace
