// The natives of WizCtl.InputObj against a spy input object: the 16 bits
// each length write sends and the sign of each length read, texts and data
// as the peer answers them (null BSTR, VT_EMPTY, arrays of other shapes and
// types), the key arrays setEncryption passes, the message of every native
// when the peer fails or the object is closed, and what the exports return
// then.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "jvm/call_outcome.h"
#include "jvm/inputobj_spy.h"
#include "jvm/spy_suite.h"
#include "quillmere/com/input_obj.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;
using namespace std::literals;

namespace {

// The dollar sign is part of a nested class's binary name, which JNI lookups use.
constexpr const char *inputobj_class = "com/quillmere/signature/WizCtl$InputObj";

// Two by two elements of the accepted type, so that the dimension count alone is wrong.
VARIANT square_variant() {
  VARIANT v;
  VariantInit(&v);
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  V_VT(&v) = VT_ARRAY | VT_UI1;
  V_ARRAY(&v) = SafeArrayCreate(VT_UI1, 2, bounds);
  return v;
}
VARIANT vector_of(VARTYPE element) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | element;
  V_ARRAY(&v) = SafeArrayCreateVector(element, 0, 2);
  return v;
}
VARIANT long_variant(LONG n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}

// The answers the spy gives and the lines it wrote.
using spy = spy_record<inputobj_calls, inputobj_spy_calls>;
constexpr auto &answer = spy::answer;
constexpr auto &peer_log = spy::log;
void answer_data(VARIANT v) { spy::answer_variant(&inputobj_calls::data, v); }

// env_ and object_ come from the base; object_ is the InputObj under test, of the class named in
// the constructor.
class InputObjNatives : public spy_peer_test<spy, put_inputobj_spy_in_place> {
 protected:
  InputObjNatives() : spy_peer_test(inputobj_class) {}
};

// Every native on the peer, and what the peer receives.
struct native_row {
  const char *name;
  native_call native;
  // The spy's log must consist of exactly this line, so a second call to the peer would fail the
  // test too.
  const char *peer_line;
};
void PrintTo(const native_row &r, std::ostream *out) { *out << r.name; }

native_call length_write(const char *method, jint length) {
  // The length is captured by value because the function runs later, when a test calls the native.
  // The signature (I)V picks the writing overload; the reading one has ()I.
  return {method, "(I)V", [=](JNIEnv *) { return std::vector{I(length)}; }};
}
// key is a function because the Java array can be made only with the JNIEnv of a running test,
// after the table entry was built.
native_call set_encryption(jint type, std::function<jvalue(JNIEnv *)> key) {
  return {"setEncryption", "(I[B)V", [=](JNIEnv *e) { return std::vector{I(type), key(e)}; }};
}

// These rows run through three tests: a working peer, a failing one and a closed object. One row
// for a new native therefore covers the three. Lengths are logged as 16 bits, 12 as 0x000c and 300
// as 0x012c, and the byte -2 is logged as fe.
const native_row natives[] = {
    {"minLength read", {"minLength", "()I", {}}, "get_MinLength()"},
    {"minLength write", length_write("minLength", 12), "put_MinLength(0x000c)"},
    {"maxLength read", {"maxLength", "()I", {}}, "get_MaxLength()"},
    {"maxLength write", length_write("maxLength", 300), "put_MaxLength(0x012c)"},
    {"text", {"text", "()Ljava/lang/String;", {}}, "get_Text()"},
    {"data", {"data", "()[B", {}}, "get_Data()"},
    {"encryptionType", {"encryptionType", "()I", {}}, "get_EncryptionType()"},
    {"clear", {"clear", "()V", {}}, "Clear()"},
    {"setEncryption", set_encryption(1, [](JNIEnv *e) { return bytes(e, {1, -2, 3}); }),
     "SetEncryption(1, VT_ARRAY|VT_UI1 from 0 {01 fe 03})"},
};

// Values at the edges of what a native takes, and what the peer receives.
const native_row argument_edges[] = {
    {"minLength of 70000 sends its low 16 bits", length_write("minLength", 70000), "put_MinLength(0x1170)"},
    {"maxLength of -1 sends 0xffff", length_write("maxLength", -1), "put_MaxLength(0xffff)"},
    {"maxLength of 65536 sends 0", length_write("maxLength", 65536), "put_MaxLength(0x0000)"},
    {"minLength of -32768 is whole", length_write("minLength", -32768), "put_MinLength(0x8000)"},
    {"minLength of -32769 wraps", length_write("minLength", -32769), "put_MinLength(0x7fff)"},
    {"setEncryption of null is VT_EMPTY", set_encryption(0, [](JNIEnv *) { return null(); }), "SetEncryption(0, VT_EMPTY)"},
    {"setEncryption of no bytes is an array of none", set_encryption(1, [](JNIEnv *e) { return bytes(e, {}); }),
     "SetEncryption(1, VT_ARRAY|VT_UI1 from 0 {})"},
    {"setEncryption passes any type as it is", set_encryption(-7, [](JNIEnv *) { return null(); }),
     "SetEncryption(-7, VT_EMPTY)"},
};

class EveryNative : public InputObjNatives, public ::testing::WithParamInterface<native_row> {};
// Kept apart from EveryNative so that the edge rows run against a working peer only.
class ArgumentEdge : public InputObjNatives, public ::testing::WithParamInterface<native_row> {};

TEST_P(EveryNative, HandsThePeerItsValues) {
  EXPECT_EQ(call(env_, object_.get(), GetParam().native).exception, "");
  EXPECT_EQ(peer_log(), std::vector<std::string>{GetParam().peer_line});
}

// Lengths are narrowed without an exception: 70000 is 0x11170 and goes out as 0x1170, 65536
// becomes 0, and -32769 is 0xffff7fff and becomes 0x7fff. For setEncryption a null key is VT_EMPTY
// while an empty one is an array of length 0, and the type -7 passes unchanged.
TEST_P(ArgumentEdge, ReachesThePeerAsItIs) {
  EXPECT_EQ(call(env_, object_.get(), GetParam().native).exception, "");
  EXPECT_EQ(peer_log(), std::vector<std::string>{GetParam().peer_line});
}

TEST_P(EveryNative, RaisesThePeersFailureWithItsDescription) {
  answer([](inputobj_calls &c) {
    c.failure = E_ACCESSDENIED;
    c.failure_description = u"Text: the input is encrypted; read Data";
  });
  EXPECT_EQ(call(env_, object_.get(), GetParam().native).exception,
            "COM error: [0x80070005] Access is denied.\r\nText: the input is encrypted; read Data");
  // The line shows that the arguments had reached the peer before it refused, so the exception
  // comes from the peer's answer and not from an earlier check.
  EXPECT_EQ(peer_log(), std::vector<std::string>{GetParam().peer_line});
}

TEST_P(EveryNative, OnAClosedObjectLeavesThePeerUntouched) {
  // The empty log expected below covers both steps: closing writes no line, and the native stops
  // before it reaches the peer.
  close(object_.get());
  EXPECT_EQ(call(env_, object_.get(), GetParam().native).exception, "std::exception - Attempt to use closed object");
  EXPECT_EQ(peer_log(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Natives, EveryNative, ::testing::ValuesIn(natives), case_name<native_row>);
INSTANTIATE_TEST_SUITE_P(Edges, ArgumentEdge, ::testing::ValuesIn(argument_edges), case_name<native_row>);

// One answer of the peer and what Java gets for it.
struct result_row {
  const char *name;
  native_call native;
  // Run by the test just before the native; building the table merely stores it.
  std::function<void()> set_answer;
  // Value and exception are compared together: a success needs an empty message, a refusal needs
  // null beside its message.
  outcome expected;
};
void PrintTo(const result_row &r, std::ostream *out) { *out << r.name; }

const native_call min_read{"minLength", "()I", {}};
const native_call max_read{"maxLength", "()I", {}};
const native_call text_read{"text", "()Ljava/lang/String;", {}};
const native_call data_read{"data", "()[B", {}};
// One field feeds both length reads. It is a SHORT, so a stored 0xFFFF is -1.
void answer_length(SHORT n) { answer([=](inputobj_calls &c) { c.length = n; }); }

// Lengths are read back with their sign, so the 0xffff that a write of -1 sends returns as -1. The
// text literal has the sv suffix because its length must include the zero; its last character lies
// beyond 16 bits and arrives as the pair D83D DD8A. The spy answers VT_EMPTY from the start, so
// that row sets nothing. Refusals name the VARTYPE in hexadecimal, 2003 being VT_ARRAY with VT_I4.
const result_row results[] = {
    {"a stored 0xffff minimum reads as -1", min_read, [] { answer_length(SHORT(0xFFFF)); }, {"int -1", ""}},
    {"a stored 0xffff maximum reads as -1", max_read, [] { answer_length(SHORT(0xFFFF)); }, {"int -1", ""}},
    {"0x8000 reads as -32768", max_read, [] { answer_length(SHORT(-32768)); }, {"int -32768", ""}},
    {"0x7fff reads as 32767", min_read, [] { answer_length(32767); }, {"int 32767", ""}},
    {"a null text is null", text_read, [] { answer([](inputobj_calls &c) { c.text.reset(); }); }, {"null", ""}},
    {"an empty text is an empty String", text_read, [] { answer([](inputobj_calls &c) { c.text = u""; }); },
     {"String \"\"", ""}},
    {"a text keeps every unit", text_read,
     [] { answer([](inputobj_calls &c) { c.text = std::u16string(u"4\0\u00e9\U0001F58A"sv); }); },
     {"String \"4\\u0000\\u00E9\\uD83D\\uDD8A\"", ""}},
    {"data of VT_EMPTY is null", data_read, [] {}, {"null", ""}},
    {"data of bytes", data_read, [] { answer_data(byte_variant({0x01, 0xfe, 0x00})); }, {"byte[] {01 fe 00}", ""}},
    {"data of no bytes is an empty array", data_read, [] { answer_data(byte_variant({})); }, {"byte[] {}", ""}},
    {"data of two dimensions is refused", data_read, [] { answer_data(square_variant()); },
     {"null", "COM Error: cannot convert multi-dimensional variant to jbyteArray"}},
    {"data of a text is refused", data_read, [] { answer_data(text_variant(u"AQI=")); },
     {"null", "COM Error: no conversion available from variant(8) to jbyteArray"}},
    {"data of a number is refused", data_read, [] { answer_data(long_variant(5)); },
     {"null", "COM Error: no conversion available from variant(3) to jbyteArray"}},
    {"data of an array of integers is refused", data_read, [] { answer_data(vector_of(VT_I4)); },
     {"null", "COM Error: no conversion available from variant(2003) to jbyteArray"}},
    {"encryptionType is the peer's code unchanged", {"encryptionType", "()I", {}},
     [] { answer([](inputobj_calls &c) { c.encryption = -70000; }); }, {"int -70000", ""}},
};

class PeerAnswer : public InputObjNatives, public ::testing::WithParamInterface<result_row> {};

TEST_P(PeerAnswer, BecomesItsJavaValue) {
  GetParam().set_answer();
  EXPECT_EQ(call(env_, object_.get(), GetParam().native), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Results, PeerAnswer, ::testing::ValuesIn(results), case_name<result_row>);

}  // namespace

// Called as exports: what a native returns with its exception pending is
// seen only there.
extern "C" {
// In JNI export names _00024 encodes the dollar sign. The two length reads end in __, an empty
// parameter list, because they share their names with the writing overloads; the other three use
// the short form.
JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_minLength__(JNIEnv *, jobject);
JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_maxLength__(JNIEnv *, jobject);
JNIEXPORT jstring JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_text(JNIEnv *, jobject);
JNIEXPORT jbyteArray JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_data(JNIEnv *, jobject);
JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_encryptionType(JNIEnv *, jobject);
}

namespace {

// Each read's result as a number: the value, or 1 for a non-null reference.
struct default_row {
  const char *name;
  // One shape for reads that return an int and reads that return a reference, so 0 stands for both
  // zero and null.
  long long (*read)(JNIEnv *, jobject);
};
void PrintTo(const default_row &r, std::ostream *out) { *out << r.name; }

// The export is a template argument, so an instance is a plain function that fits the read pointer
// without capturing anything.
template <jint (*Read)(JNIEnv *, jobject)> long long number_of(JNIEnv *env, jobject self) { return Read(env, self); }
template <class J, J (*Read)(JNIEnv *, jobject)> long long reference_of(JNIEnv *env, jobject self) {
  local_ref<J> result(env, Read(env, self));
  return result ? 1 : 0;
}

const default_row defaults[] = {
    {"minLength", number_of<Java_com_quillmere_signature_WizCtl_00024InputObj_minLength__>},
    {"maxLength", number_of<Java_com_quillmere_signature_WizCtl_00024InputObj_maxLength__>},
    {"text", reference_of<jstring, Java_com_quillmere_signature_WizCtl_00024InputObj_text>},
    {"data", reference_of<jbyteArray, Java_com_quillmere_signature_WizCtl_00024InputObj_data>},
    {"encryptionType", number_of<Java_com_quillmere_signature_WizCtl_00024InputObj_encryptionType>},
};

class DefaultResult : public InputObjNatives, public ::testing::WithParamInterface<default_row> {
 protected:
  // Answers the failure must not let through.
  void answer_everything() {
    // These values would read as non-zero or non-null; with zero or null here, a native that
    // ignored the failure could pass for one that returns its default.
    answer([](inputobj_calls &c) {
      c.length = 5;
      c.text = u"typed";
      c.encryption = 1;
    });
    answer_data(byte_variant({1}));
  }
};

TEST_P(DefaultResult, IsZeroOrNullWhenThePeerRefuses) {
  answer_everything();
  answer([](inputobj_calls &c) {
    c.failure = E_FAIL;
    c.failure_description = u"refused";
  });
  // The result is compared while the exception is still pending; the message is taken afterwards.
  EXPECT_EQ(GetParam().read(env_, object_.get()), 0);
  EXPECT_EQ(take_exception_message(env_), "COM error: [0x80004005] Unspecified error\r\nrefused");
  // One line means that the peer was asked and refused. On a closed object the defaults are the
  // same but the log stays empty.
  EXPECT_EQ(peer_log().size(), 1u);
}

TEST_P(DefaultResult, IsZeroOrNullOnAClosedObject) {
  answer_everything();
  close(object_.get());
  EXPECT_EQ(GetParam().read(env_, object_.get()), 0);
  EXPECT_EQ(take_exception_message(env_), "std::exception - Attempt to use closed object");
  EXPECT_EQ(peer_log().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Failures, DefaultResult, ::testing::ValuesIn(defaults), case_name<default_row>);

TEST_F(InputObjNatives, ClosingTwiceAndFinalizingAfterCloseAreQuiet) {
  close(object_.get());
  close(object_.get());
  // JNI finds finalize whatever its access, so the test can call it directly, as the garbage
  // collector may do after an explicit close. Neither this nor the second close may raise an
  // exception or reach the peer.
  env_->CallVoidMethod(object_.get(), method_of(env_, object_.get(), "finalize", "()V"));
  EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_EQ(peer_log(), std::vector<std::string>{});
}

}  // namespace
