// The natives of SigObj against a spy signature object: what each native
// hands to the peer (values, widths and order, null texts and arrays, the
// Key and Hash peers), what each answer becomes in Java, the message of
// every native when the peer fails (error information asked for the
// interface that declares the operation) or an object is closed, what the
// exports return then, and the render flags, which touch no peer.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "jvm/call_outcome.h"
#include "jvm/sigobj_spy.h"
#include "jvm/spy_suite.h"
#include "quillmere/com/signature.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;
using namespace QmSigCOMLib;
using namespace std::literals;

namespace {

// The slash form that FindClass takes as it stands. SigObjNatives hands it to its base, and
// RenderFlag looks the class up with it directly.
constexpr const char *sigobj_class = "com/quillmere/signature/SigObj";

// Builds a VARIANT that owns no memory, so a row can make one freely. The tag is set first and the
// switch then fills the member that goes with it. VT_EMPTY and VT_NULL have no case: they carry
// just the tag, and `value` is ignored for them.
VARIANT scalar_variant(VARTYPE vt, LONG value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = vt;
  switch (vt) {
    case VT_I4: V_I4(&v) = value; break;
    case VT_I2: V_I2(&v) = static_cast<SHORT>(value); break;
    // VARIANT_TRUE is -1, all sixteen bits set, so a `value` of 1 does not travel as 1.
    case VT_BOOL: V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8: V_R8(&v) = value; break;
    default: break;
  }
  return v;
}

// The answers the spy gives and the lines it wrote.
using spy = spy_record<sigobj_calls, sigobj_spy_calls>;
// References to the static members of `spy`, so that a test writes `answer(...)` and `peer_log()`
// without naming the record.
constexpr auto &answer = spy::answer;
constexpr auto &peer_log = spy::log;
// Sets what get_SigData, get_AdditionalData and RenderBitmap give back. The spy hands out copies
// of it, so one setting serves several calls until it is replaced or the record is reset.
void answer_value(VARIANT v) { spy::answer_variant(&sigobj_calls::value, v); }

// Base of the fixtures below that need a peer. It names the Java class and the function that
// registers the spy. The tests take `env_` and `object_`, the SigObj under test, from
// spy_peer_test.
class SigObjNatives : public spy_peer_test<spy, put_sigobj_spy_in_place> {
 protected:
  SigObjNatives() : spy_peer_test(sigobj_class) {}
};

// Every native on a peer, called with values that differ at every position.
struct native_row {
  const char *name;
  // Method name, JNI descriptor and a function that makes the arguments, left empty where there
  // are none. It is a function because strings and arrays need a JNIEnv, which is not at hand
  // while the table itself is initialized.
  native_call native;
  const char *peer_line;  // what the peer receives
  const IID *declared_by;  // the interface that declares the operation
};
// googletest finds this through the argument's namespace and prints the row's name in a failure
// instead of the bytes of the struct. The other PrintTo overloads serve their rows in the same
// way.
void PrintTo(const native_row &r, std::ostream *out) { *out << r.name; }

// Ten parameters: text, two ints, text, float, two ints, two floats, int. The argument lists made
// for it must keep this order and these types, since a jvalue carries no type of its own to check.
constexpr const char *bitmap_signature = "(Ljava/lang/String;IILjava/lang/String;FIIFFI)Ljava/lang/Object;";

// Overloads share a name and differ in the descriptor, so reads and writes have rows of their own.
// Arguments are Java values and the lines show what COM received: the byte -2 is logged as fe, the
// int 0x102030 as 1056816, and the boolean true of render as the SHORT 1, not as the -1 of
// VARIANT_TRUE.
const native_row natives[] = {
    {"sigData read", {"sigData", "()[B", {}}, "get_SigData()", &IID_ISigObj},
    {"sigData write", {"sigData", "([B)V", [](JNIEnv *e) { return std::vector{bytes(e, {1, -2, 3})}; }},
     "put_SigData(VT_ARRAY|VT_UI1 from 0 {01 fe 03})", &IID_ISigObj},
    {"sigText write", {"sigText", "(Ljava/lang/String;)V", [](JNIEnv *e) { return std::vector{text(e, u"c2ln")}; }},
     "put_SigText(\"c2ln\")", &IID_ISigObj},
    {"sigText read", {"sigText", "()Ljava/lang/String;", {}}, "get_SigText()", &IID_ISigObj},
    {"isCaptured", {"isCaptured", "()Z", {}}, "get_IsCaptured()", &IID_ISigObj},
    {"width", {"width", "()I", {}}, "get_Width()", &IID_ISigObj},
    {"height", {"height", "()I", {}}, "get_Height()", &IID_ISigObj},
    {"who", {"who", "()Ljava/lang/String;", {}}, "get_Who()", &IID_ISigObj},
    {"why", {"why", "()Ljava/lang/String;", {}}, "get_Why()", &IID_ISigObj},
    {"when", {"when", "(I)Ljava/util/Date;", [](JNIEnv *) { return std::vector{I(INT_MIN)}; }}, "get_When(-2147483648)",
     &IID_ISigObj},
    {"additionalData", {"additionalData", "(I)Ljava/lang/Object;", [](JNIEnv *) { return std::vector{I(INT_MAX)}; }},
     "get_AdditionalData(2147483647)", &IID_ISigObj},
    {"ink read", {"ink", "()Ljava/lang/String;", {}}, "get_Ink()", &IID_ISigObj},
    {"ink write", {"ink", "(Ljava/lang/String;)V", [](JNIEnv *e) { return std::vector{text(e, u"<ink/>")}; }}, "put_Ink(\"<ink/>\")",
     &IID_ISigObj},
    {"clear", {"clear", "()V", {}}, "Clear()", &IID_ISigObj},
    {"checkIntegrity without a key", {"checkIntegrity", "(Lcom/quillmere/signature/Key;)I", [](JNIEnv *) { return std::vector{null()}; }},
     "CheckIntegrity(VT_DISPATCH null)", &IID_ISigObj},
    {"checkSignedData without a hash",
     {"checkSignedData", "(Lcom/quillmere/signature/Hash;)I", [](JNIEnv *) { return std::vector{null()}; }}, "CheckSignedData(null)",
     &IID_ISigObj},
    {"crossedOut", {"crossedOut", "()Z", {}}, "get_CrossedOut()", &IID_ISigObj2},
    {"extraData read", {"extraData", "(Ljava/lang/String;)Ljava/lang/String;", [](JNIEnv *e) { return std::vector{text(e, u"key")}; }},
     "get_ExtraData(\"key\")", &IID_ISigObj2},
    {"extraData write",
     {"extraData", "(Ljava/lang/String;Ljava/lang/String;)V",
      [](JNIEnv *e) { return std::vector{text(e, u"key"), text(e, u"value")}; }},
     "put_ExtraData(\"key\", \"value\")", &IID_ISigObj2},
    {"render",
     {"render", "(IIIIFIZSS)V",
      [](JNIEnv *) { return std::vector{I(1), I(-2), I(3), I(-4), F(1.1f), I(0x102030), Z(true), S(-5), S(6)}; }},
     "Render(1, -2, 3, -4, 1.1, 1056816, 1, -5, 6)", &IID_ISigObj},
    {"renderRect",
     {"renderRect", "(IIIIIIFIISS)V",
      [](JNIEnv *) { return std::vector{I(1), I(-2), I(3), I(-4), I(5), I(-6), F(0.3f), I(7), I(-8), S(-9), S(10)}; }},
     "RenderRect(1, -2, 3, -4, 5, -6, 0.3, 7, -8, -9, 10)", &IID_ISigObj},
    {"renderBitmap",
     {"renderBitmap", bitmap_signature,
      [](JNIEnv *e) {
        // Width 600 and height 300 differ so that a swap shows. The paddings are floats here,
        // while render and renderRect take 16-bit ones. The last value is 0x800000 | 0x1000, the
        // bits listed for _watermark and _outputFilename in render_flags, and is logged as
        // 8392704.
        return std::vector{text(e, u"sig.png"), I(600), I(300), text(e, u"image/png"), F(2.5f), I(0x102030), I(0xFFFFFF), F(1.25f),
                           F(-0.5f), I(0x801000)};
      }},
     "RenderBitmap(\"sig.png\", 600, 300, \"image/png\", 2.5, 1056816, 16777215, 1.25, -0.5, 8392704)", &IID_ISigObj3},
    {"readEncodedBitmap of a text",
     {"readEncodedBitmap", "(Ljava/lang/String;)I", [](JNIEnv *e) { return std::vector{text(e, u"iVBORw0K")}; }},
     "ReadEncodedBitmap(VT_BSTR \"iVBORw0K\")", &IID_ISigObj3},
    {"readEncodedBitmap of bytes", {"readEncodedBitmap", "([B)I", [](JNIEnv *e) { return std::vector{bytes(e, {-119, 80})}; }},
     "ReadEncodedBitmap(VT_ARRAY|VT_UI1 from 0 {89 50})", &IID_ISigObj3},
};

// Values at the edges of what a native takes, and what the peer receives.
struct edge_row {
  const char *name;
  native_call native;
  const char *peer_line;
};
void PrintTo(const edge_row &r, std::ostream *out) { *out << r.name; }

// Null and empty must stay apart. A null byte array becomes VT_EMPTY and an empty one an array of
// no elements; a null text becomes a null BSTR, which keeps the tag VT_BSTR where the parameter is
// a VARIANT. The `sv` suffix in the sigText row matters: it makes a view of three units, whereas a
// plain pointer would end at the zero after the `a`.
const edge_row argument_edges[] = {
    {"sigData of no bytes is an array of none", {"sigData", "([B)V", [](JNIEnv *e) { return std::vector{bytes(e, {})}; }},
     "put_SigData(VT_ARRAY|VT_UI1 from 0 {})"},
    {"sigData of null is VT_EMPTY", {"sigData", "([B)V", [](JNIEnv *) { return std::vector{null()}; }}, "put_SigData(VT_EMPTY)"},
    {"sigText keeps every unit", {"sigText", "(Ljava/lang/String;)V", [](JNIEnv *e) { return std::vector{text(e, u"a\0\u00e9"sv)}; }},
     "put_SigText(\"a\\u0000\\u00E9\")"},
    {"sigText of an empty text is an empty BSTR",
     {"sigText", "(Ljava/lang/String;)V", [](JNIEnv *e) { return std::vector{text(e, u"")}; }}, "put_SigText(\"\")"},
    {"sigText of null is a null BSTR", {"sigText", "(Ljava/lang/String;)V", [](JNIEnv *) { return std::vector{null()}; }},
     "put_SigText(null)"},
    {"ink of null is a null BSTR", {"ink", "(Ljava/lang/String;)V", [](JNIEnv *) { return std::vector{null()}; }}, "put_Ink(null)"},
    {"extraData read of a null key",
     {"extraData", "(Ljava/lang/String;)Ljava/lang/String;", [](JNIEnv *) { return std::vector{null()}; }}, "get_ExtraData(null)"},
    {"extraData write of a null key and an empty value",
     {"extraData", "(Ljava/lang/String;Ljava/lang/String;)V", [](JNIEnv *e) { return std::vector{null(), text(e, u"")}; }},
     "put_ExtraData(null, \"\")"},
    {"render passes false as 0 and every integer whole",
     {"render", "(IIIIFIZSS)V",
      [](JNIEnv *) {
        // The limits of int and short show a value that was narrowed or had its sign dropped on
        // the way: SHRT_MIN read as unsigned would be logged as 32768, not -32768.
        return std::vector{I(INT_MIN), I(INT_MAX), I(-1), I(0), F(-3.4e38f), I(-1), Z(false), S(SHRT_MIN), S(SHRT_MAX)};
      }},
     "Render(-2147483648, 2147483647, -1, 0, -3.4e+38, -1, 0, -32768, 32767)"},
    {"renderRect passes every 16-bit value whole",
     {"renderRect", "(IIIIIIFIISS)V",
      [](JNIEnv *) { return std::vector{I(INT_MAX), I(0), I(0), I(0), I(0), I(INT_MIN), F(1e-45f), I(0), I(0), S(SHRT_MIN), S(-1)}; }},
     "RenderRect(2147483647, 0, 0, 0, 0, -2147483648, 1e-45, 0, 0, -32768, -1)"},
    {"renderBitmap passes null texts as null BSTRs",
     {"renderBitmap", bitmap_signature,
      [](JNIEnv *) { return std::vector{null(), I(1), I(2), null(), F(3.5f), I(4), I(5), F(6.5f), F(7.5f), I(8)}; }},
     "RenderBitmap(null, 1, 2, null, 3.5, 4, 5, 6.5, 7.5, 8)"},
    {"readEncodedBitmap of a null text is VT_BSTR null",
     {"readEncodedBitmap", "(Ljava/lang/String;)I", [](JNIEnv *) { return std::vector{null()}; }},
     "ReadEncodedBitmap(VT_BSTR null)"},
    {"readEncodedBitmap of an empty text", {"readEncodedBitmap", "(Ljava/lang/String;)I", [](JNIEnv *e) { return std::vector{text(e, u"")}; }},
     "ReadEncodedBitmap(VT_BSTR \"\")"},
    {"readEncodedBitmap of null bytes is VT_EMPTY", {"readEncodedBitmap", "([B)I", [](JNIEnv *) { return std::vector{null()}; }},
     "ReadEncodedBitmap(VT_EMPTY)"},
    {"readEncodedBitmap of no bytes", {"readEncodedBitmap", "([B)I", [](JNIEnv *e) { return std::vector{bytes(e, {})}; }},
     "ReadEncodedBitmap(VT_ARRAY|VT_UI1 from 0 {})"},
};

// WithParamInterface rather than TestWithParam, because the fixture is already a googletest Test
// and TestWithParam would bring in that base a second time.
class EveryNative : public SigObjNatives, public ::testing::WithParamInterface<native_row> {};
class ArgumentEdge : public SigObjNatives, public ::testing::WithParamInterface<edge_row> {};

TEST_P(EveryNative, HandsThePeerItsValuesInOrder) {
  // An empty exception text means that the native returned normally.
  EXPECT_EQ(call(env_, object_.get(), GetParam().native).exception, "");
  // Comparing the whole log also proves that the native made no second call on the peer.
  EXPECT_EQ(peer_log(), std::vector<std::string>{GetParam().peer_line});
}

TEST_P(ArgumentEdge, ReachesThePeerAsItIs) {
  EXPECT_EQ(call(env_, object_.get(), GetParam().native).exception, "");
  EXPECT_EQ(peer_log(), std::vector<std::string>{GetParam().peer_line});
}

// Asks twice, with the support for error information turned round in between. A native that asks
// for the wrong interface loses the description in the first half and gains it in the second, so
// either half exposes it.
TEST_P(EveryNative, FailsWithTheErrorInformationOfTheInterfaceThatDeclaresTheOperation) {
  const native_row &row = GetParam();
  answer([&](sigobj_calls &c) {
    c.failure = E_INVALIDARG;
    c.failure_description = u"the spy refuses";
    // Replaces the list, so the spy now vouches for the declaring interface alone.
    c.error_info_for = {*row.declared_by};
  });
  // The system's text for E_INVALIDARG comes first, then a line break and the peer's description.
  EXPECT_EQ(call(env_, object_.get(), row.native).exception,
            "COM error: [0x80070057] The parameter is incorrect.\r\nthe spy refuses");

  // The failure and its description stay set from the first half; just the interfaces change. For
  // crossedOut, declared by ISigObj2, the spy now vouches for ISigObj and ISigObj3, and the
  // description must be missing from the message.
  answer([&](sigobj_calls &c) {
    c.error_info_for.clear();
    for (const IID *iid : {&IID_ISigObj, &IID_ISigObj2, &IID_ISigObj3})
      if (!IsEqualIID(*iid, *row.declared_by)) c.error_info_for.push_back(*iid);
  });
  EXPECT_EQ(call(env_, object_.get(), row.native).exception, "COM error: [0x80070057] The parameter is incorrect.");
}

// The empty log is the point: the native has to notice the closed object before it calls the peer,
// not translate an error that comes back.
TEST_P(EveryNative, OnAClosedObjectLeavesThePeerUntouched) {
  const native_row &row = GetParam();
  close(object_.get());
  EXPECT_EQ(call(env_, object_.get(), row.native).exception, "std::exception - Attempt to use closed object");
  EXPECT_EQ(peer_log(), std::vector<std::string>{});
}

// The test names come from the row names through case_name. googletest needs them to be unique
// within a suite, so two rows of one table must not share a name.
INSTANTIATE_TEST_SUITE_P(Natives, EveryNative, ::testing::ValuesIn(natives), case_name<native_row>);
INSTANTIATE_TEST_SUITE_P(Edges, ArgumentEdge, ::testing::ValuesIn(argument_edges), case_name<edge_row>);

// One answer of the peer and what Java gets for it.
struct result_row {
  const char *name;
  native_call native;
  // Run inside the test and not while the table is built, because it writes to the shared record
  // and may allocate a string or an array.
  std::function<void()> set_answer;
  // The value as text and the exception message. One of them tells of success, the other of
  // failure: a refused conversion is {"null", message}, a good one has an empty message.
  outcome expected;
};
void PrintTo(const result_row &r, std::ostream *out) { *out << r.name; }

// Must stay above `results`, which copies it during initialization; objects of one source file are
// initialized from top to bottom. The same holds for `when_first`.
const native_call sig_data{"sigData", "()[B", {}};
// The index 1 has no effect on the answer, since the spy gives the same date for whatever index it
// gets.
const native_call when_first{"when", "(I)Ljava/util/Date;", [](JNIEnv *) { return std::vector{I(1)}; }};
void answer_date(DATE d) { answer([=](sigobj_calls &c) { c.date = d; }); }
// One number stands behind width, height and the three status codes, so a row sets it without
// saying which operation will read it.
void answer_number(LONG n) { answer([=](sigobj_calls &c) { c.number = n; }); }

// The first row sets nothing and relies on the record's value starting as VT_EMPTY. A DATE counts
// days from 30 December 1899, so 25569.0 is 1 January 1970 and the half day in 25569.5 gives 12 *
// 3600 * 1000 = 43200000 ms. Earlier dates come out as 0, not negative. 2958465 is 31 December
// 9999, so 2958466 is the first day that VariantTimeToSystemTime rejects. The numbers in the
// refusals are type tags: 1 is VT_NULL, 8 is VT_BSTR.
const result_row results[] = {
    {"sigData of VT_EMPTY is null", sig_data, [] {}, {"null", ""}},
    {"sigData of no bytes is an empty array", sig_data, [] { answer_value(byte_variant({})); }, {"byte[] {}", ""}},
    {"sigData of bytes", sig_data, [] { answer_value(byte_variant({0x01, 0xfe, 0x00})); }, {"byte[] {01 fe 00}", ""}},
    {"sigData of VT_NULL is refused", sig_data, [] { answer_value(scalar_variant(VT_NULL, 0)); },
     {"null", "COM Error: no conversion available from variant(1) to jbyteArray"}},
    {"sigData of a text is refused", sig_data, [] { answer_value(text_variant(u"AQI=")); },
     {"null", "COM Error: no conversion available from variant(8) to jbyteArray"}},
    {"width is every bit of the peer's", {"width", "()I", {}}, [] { answer_number(INT_MIN); }, {"int -2147483648", ""}},
    {"height is every bit of the peer's", {"height", "()I", {}}, [] { answer_number(INT_MAX); }, {"int 2147483647", ""}},
    {"checkIntegrity gives the peer's code", {"checkIntegrity", "(Lcom/quillmere/signature/Key;)I", [](JNIEnv *) { return std::vector{null()}; }},
     [] { answer_number(3); }, {"int 3", ""}},
    {"checkSignedData gives the peer's code",
     {"checkSignedData", "(Lcom/quillmere/signature/Hash;)I", [](JNIEnv *) { return std::vector{null()}; }}, [] { answer_number(4); },
     {"int 4", ""}},
    {"readEncodedBitmap gives the peer's code", {"readEncodedBitmap", "([B)I", [](JNIEnv *) { return std::vector{null()}; }},
     [] { answer_number(2); }, {"int 2", ""}},
    {"when of 1 January 1970 is 0 ms", when_first, [] { answer_date(25569.0); }, {"Date 0", ""}},
    {"when of noon that day is twelve hours", when_first, [] { answer_date(25569.5); }, {"Date 43200000", ""}},
    {"when before 1970 is 0 ms", when_first, [] { answer_date(20000.25); }, {"Date 0", ""}},
    {"when of the DATE 0 is 0 ms", when_first, [] { answer_date(0.0); }, {"Date 0", ""}},
    {"when past the last day is refused", when_first, [] { answer_date(2958466.0); }, {"null", "VariantTimeToSystemTime()"}},
};

class PeerAnswer : public SigObjNatives, public ::testing::WithParamInterface<result_row> {};

TEST_P(PeerAnswer, BecomesItsJavaValue) {
  const result_row &row = GetParam();
  row.set_answer();
  // Compares value and message together, so a right value with an unexpected exception still
  // fails.
  EXPECT_EQ(call(env_, object_.get(), row.native), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Results, PeerAnswer, ::testing::ValuesIn(results), case_name<result_row>);

// A read, called alike for each answer of the peer.
struct read_row {
  const char *name;
  native_call native;
};
void PrintTo(const read_row &r, std::ostream *out) { *out << r.name; }

// The natives that the spy answers from the record's `text`. The key given to extraData is there
// to satisfy the signature; the spy does not choose an answer by it.
const read_row read_rows[] = {
    {"sigText", {"sigText", "()Ljava/lang/String;", {}}},
    {"who", {"who", "()Ljava/lang/String;", {}}},
    {"why", {"why", "()Ljava/lang/String;", {}}},
    {"ink", {"ink", "()Ljava/lang/String;", {}}},
    {"extraData", {"extraData", "(Ljava/lang/String;)Ljava/lang/String;", [](JNIEnv *e) { return std::vector{text(e, u"key")}; }}},
};

class TextRead : public SigObjNatives, public ::testing::WithParamInterface<read_row> {};

TEST_P(TextRead, GivesNullForANullBstrAndEveryUnitOfAnyOther) {
  // No text at all makes the spy answer a null BSTR, which Java must see as null. The next step
  // sets a text of length zero, which must stay a String.
  answer([](sigobj_calls &c) { c.text.reset(); });
  EXPECT_EQ(call(env_, object_.get(), GetParam().native), (outcome{"null", ""}));
  answer([](sigobj_calls &c) { c.text = u""; });
  EXPECT_EQ(call(env_, object_.get(), GetParam().native), (outcome{"String \"\"", ""}));
  // Built from a view so that the zero in the middle survives. The last character lies above
  // U+FFFF and takes two UTF-16 units: 0x1F58A - 0x10000 = 0xF58A, which splits into D83D and
  // DD8A.
  answer([](sigobj_calls &c) { c.text = std::u16string(u"a\0\u00e9\U0001F58A"sv); });
  EXPECT_EQ(call(env_, object_.get(), GetParam().native), (outcome{"String \"a\\u0000\\u00E9\\uD83D\\uDD8A\"", ""}));
}

INSTANTIATE_TEST_SUITE_P(Reads, TextRead, ::testing::ValuesIn(read_rows), case_name<read_row>);

class FlagRead : public SigObjNatives, public ::testing::WithParamInterface<read_row> {};

TEST_P(FlagRead, IsTrueForAnyNonZeroVariantBool) {
  // The values catch shortcuts in the conversion. 0x100 and SHRT_MIN (0x8000) have a zero low
  // byte, so a plain cast to the 8-bit jboolean would turn them into false; 2 would become a
  // jboolean that is neither JNI_TRUE nor JNI_FALSE.
  for (const VARIANT_BOOL flag : {VARIANT_BOOL(1), VARIANT_TRUE, VARIANT_BOOL(2), VARIANT_BOOL(0x100), VARIANT_BOOL(SHRT_MIN)}) {
    answer([=](sigobj_calls &c) { c.flag = flag; });
    // The streamed flag tells which of the values failed.
    EXPECT_EQ(call(env_, object_.get(), GetParam().native), (outcome{"boolean true", ""})) << flag;
  }
  answer([](sigobj_calls &c) { c.flag = VARIANT_FALSE; });
  EXPECT_EQ(call(env_, object_.get(), GetParam().native), (outcome{"boolean false", ""}));
}

// Both are answered from the record's `flag`, though ISigObj declares the first operation and
// ISigObj2 the second.
const read_row flag_reads[] = {
    {"isCaptured", {"isCaptured", "()Z", {}}},
    {"crossedOut", {"crossedOut", "()Z", {}}},
};
INSTANTIATE_TEST_SUITE_P(Reads, FlagRead, ::testing::ValuesIn(flag_reads), case_name<read_row>);

// A VARIANT the peer answers and the Object that additionalData and
// renderBitmap give for it.
struct object_row {
  const char *name;
  // Called afresh for each of the two natives, so they do not share a BSTR or SAFEARRAY.
  std::function<VARIANT()> value;
  outcome expected;
};
void PrintTo(const object_row &r, std::ostream *out) { *out << r.name; }

constexpr const char *not_implemented = "Conversion of COM variant to java object not implemented";

// VT_NULL gives null here, whereas sigData refuses it. Of the numeric types in the table VT_I4
// alone is converted: a VT_I2 of 7 is not widened to an Integer but refused.
const object_row object_results[] = {
    {"VT_EMPTY is null", [] { return scalar_variant(VT_EMPTY, 0); }, {"null", ""}},
    {"VT_NULL is null", [] { return scalar_variant(VT_NULL, 0); }, {"null", ""}},
    {"VT_BSTR is a String", [] { return text_variant(u"iVBORw0K"); }, {"String \"iVBORw0K\"", ""}},
    {"an empty VT_BSTR is an empty String", [] { return text_variant(u""); }, {"String \"\"", ""}},
    {"a null VT_BSTR is null", [] { return text_variant(nullptr); }, {"null", ""}},
    {"VT_ARRAY of VT_UI1 is a byte array", [] { return byte_variant({0x89, 0x50}); }, {"byte[] {89 50}", ""}},
    {"an empty byte array stays an array", [] { return byte_variant({}); }, {"byte[] {}", ""}},
    {"VT_I4 is an Integer", [] { return scalar_variant(VT_I4, 4096); }, {"Integer 4096", ""}},
    {"VT_BOOL is refused", [] { return scalar_variant(VT_BOOL, 1); }, {"null", not_implemented}},
    {"VT_I2 is refused", [] { return scalar_variant(VT_I2, 7); }, {"null", not_implemented}},
    {"VT_R8 is refused", [] { return scalar_variant(VT_R8, 7); }, {"null", not_implemented}},
};

class ObjectResult : public SigObjNatives, public ::testing::WithParamInterface<object_row> {};

TEST_P(ObjectResult, IsConvertedAlikeByAdditionalDataAndRenderBitmap) {
  const native_call additional_data{"additionalData", "(I)Ljava/lang/Object;", [](JNIEnv *) { return std::vector{I(5)}; }};
  // The spy ignores these arguments when it answers, so the type of the result depends on the row
  // and not on the output flag 0x800.
  const native_call render_bitmap{"renderBitmap", bitmap_signature, [](JNIEnv *e) {
                                    return std::vector{null(), I(1), I(1), text(e, u"image/png"), F(1), I(0), I(0), F(0), F(0), I(0x800)};
                                  }};
  for (const native_call &native : {additional_data, render_bitmap}) {
    // Set again in each round, ahead of the call that reads it.
    answer_value(GetParam().value());
    // The method name in the failure tells which of the two natives differs.
    EXPECT_EQ(call(env_, object_.get(), native), GetParam().expected) << native.method;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, ObjectResult, ::testing::ValuesIn(object_results), case_name<object_row>);

// checkIntegrity and checkSignedData with a Key or Hash peer: the peer they
// give and closed ones.
struct peer_argument {
  const char *name;
  const char *cls;
  // Gives the argument a type that the spy can read back, which shows that this very object
  // arrived and not a new one.
  native_call prepare;  // called on the argument before it is passed
  const char *method;
  const char *signature;
  const char *peer_line;
};
void PrintTo(const peer_argument &r, std::ostream *out) { *out << r.name; }

// The two operations take their peer differently: CheckIntegrity gets the Key inside a VARIANT
// tagged VT_DISPATCH, CheckSignedData gets the Hash as a plain interface pointer. The types 5 and
// 2 set here return in the logged line.
const peer_argument peer_arguments[] = {
    {"checkIntegrity with a Key", "com/quillmere/signature/Key", {"set", "(I)V", [](JNIEnv *) { return std::vector{I(5)}; }},
     "checkIntegrity", "(Lcom/quillmere/signature/Key;)I", "CheckIntegrity(VT_DISPATCH Key of type 5)"},
    {"checkSignedData with a Hash", "com/quillmere/signature/Hash", {"type", "(I)V", [](JNIEnv *) { return std::vector{I(2)}; }},
     "checkSignedData", "(Lcom/quillmere/signature/Hash;)I", "CheckSignedData(Hash of type 2)"},
};

class PeerArgument : public SigObjNatives, public ::testing::WithParamInterface<peer_argument> {};

TEST_P(PeerArgument, ReachesThePeerAsItself) {
  const peer_argument &row = GetParam();
  local_ref<jobject> argument = new_object(env_, row.cls, "()V");
  // Stops the test here if the constructor threw; the later steps need a live object.
  ASSERT_TRUE(argument) << take_exception_message(env_);
  ASSERT_EQ(call(env_, argument.get(), row.prepare), (outcome{"void", ""}));
  answer_number(0);
  // Captures `argument` by reference, so this call must not outlive the local reference. The row's
  // name and descriptor are combined with it here because the object does not exist when the table
  // is built.
  const native_call check{row.method, row.signature, [&](JNIEnv *) { return std::vector{jvalue{.l = argument.get()}}; }};
  EXPECT_EQ(call(env_, object_.get(), check), (outcome{"int 0", ""}));
  EXPECT_EQ(peer_log(), std::vector<std::string>{row.peer_line});
  // The argument keeps its own reference: it is still usable and closes.
  EXPECT_EQ(call(env_, argument.get(), row.prepare), (outcome{"void", ""}));
  close(argument.get());
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerArgument, ::testing::ValuesIn(peer_arguments), case_name<peer_argument>);

}  // namespace

// Called as exports: what a native returns with its exception pending is
// seen only there (a Java caller gets 0 whatever it returned).
extern "C" {
JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_checkIntegrity(JNIEnv *, jobject, jobject);
JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_checkSignedData(JNIEnv *, jobject, jobject);
// This native is overloaded, so its export carries the parameter types after a double underscore:
// `_3` encodes the `[` of the descriptor `[B`. The two checks above have the short form of the
// name.
JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_readEncodedBitmap___3B(JNIEnv *, jobject, jbyteArray);
}

namespace {

// What goes wrong in a row. The two closed cases must end before the peer is called; a refusal
// comes from the peer itself and so leaves a line in its log.
enum class fault { peer_refuses, receiver_closed, argument_closed };

struct default_row {
  const char *name;
  // One pointer type for all three exports; read_encoded_bytes fits the one that takes a
  // jbyteArray to it.
  jint (*native)(JNIEnv *, jobject self, jobject argument);
  const char *argument_class;  // an object made for the call; null: a null argument
  fault how;
  jint expected;
  const char *message;
};
void PrintTo(const default_row &r, std::ostream *out) { *out << r.name; }

// Carries no description, because these rows set a failure code and leave the record's description
// empty.
constexpr const char *refused = "COM error: [0x80070057] The parameter is incorrect.";
constexpr const char *closed_object = "std::exception - Attempt to use closed object";
// In C++ jbyteArray is a different pointer type from jobject, so the export cannot be stored in
// the table directly. A null argument stays null through the cast.
jint read_encoded_bytes(JNIEnv *env, jobject self, jobject bytes) {
  return Java_com_quillmere_signature_SigObj_readEncodedBitmap___3B(env, self, static_cast<jbyteArray>(bytes));
}

// The two checks return -1 on failure and readEncodedBitmap returns 0. It has no row for a closed
// argument, since a byte array cannot be closed.
const default_row defaults[] = {
    {"checkIntegrity refused by the peer", Java_com_quillmere_signature_SigObj_checkIntegrity, nullptr, fault::peer_refuses, -1, refused},
    {"checkIntegrity on a closed object", Java_com_quillmere_signature_SigObj_checkIntegrity, nullptr, fault::receiver_closed, -1,
     closed_object},
    {"checkIntegrity with a closed Key", Java_com_quillmere_signature_SigObj_checkIntegrity, "com/quillmere/signature/Key",
     fault::argument_closed, -1, closed_object},
    {"checkSignedData refused by the peer", Java_com_quillmere_signature_SigObj_checkSignedData, nullptr, fault::peer_refuses, -1,
     refused},
    {"checkSignedData on a closed object", Java_com_quillmere_signature_SigObj_checkSignedData, nullptr, fault::receiver_closed, -1,
     closed_object},
    {"checkSignedData with a closed Hash", Java_com_quillmere_signature_SigObj_checkSignedData, "com/quillmere/signature/Hash",
     fault::argument_closed, -1, closed_object},
    {"readEncodedBitmap refused by the peer", read_encoded_bytes, nullptr, fault::peer_refuses, 0, refused},
    {"readEncodedBitmap on a closed object", read_encoded_bytes, nullptr, fault::receiver_closed, 0, closed_object},
};

class DefaultResult : public SigObjNatives, public ::testing::WithParamInterface<default_row> {};

TEST_P(DefaultResult, IsReturnedWithTheExceptionPending) {
  const default_row &row = GetParam();
  // Stays empty when the row names no class, and the native then receives null.
  local_ref<jobject> argument;
  if (row.argument_class) {
    argument = new_object(env_, row.argument_class, "()V");
    ASSERT_TRUE(argument) << take_exception_message(env_);
  }
  // A row with argument_closed must name an argument class, otherwise there is nothing here to
  // close.
  if (row.how == fault::argument_closed) close(argument.get());
  if (row.how == fault::receiver_closed) close(object_.get());
  answer([&](sigobj_calls &c) {
    c.number = 7;  // an answer the failure must not let through
    if (row.how == fault::peer_refuses) c.failure = E_INVALIDARG;
  });
  // Called straight from C++ and not through the JVM, so both the returned number and the pending
  // exception can be looked at.
  const jint result = row.native(env_, object_.get(), argument.get());
  // Comes right after the call: with an exception pending, few JNI functions may be used.
  EXPECT_EQ(take_exception_message(env_), row.message);
  EXPECT_EQ(result, row.expected);
  // A refused call is still logged once, because the spy writes its line before it fails.
  EXPECT_EQ(peer_log().size(), row.how == fault::peer_refuses ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Failures, DefaultResult, ::testing::ValuesIn(defaults), case_name<default_row>);

// The render flags are class methods that need no peer.
struct flag_row {
  const char *name;
  jint value;
};
void PrintTo(const flag_row &r, std::ostream *out) { *out << r.name; }

// Each value is a single bit, so flags can be joined with `|` into the one int that renderBitmap
// takes.
const flag_row render_flags[] = {
    {"_outputBinary", 0x800},           {"_outputFilename", 0x1000},      {"_outputBase64", 0x2000},
    {"_backgroundTransparent", 0x10000}, {"_color1BPP", 0x20000},         {"_color24BPP", 0x40000},
    {"_color32BPP", 0x80000},           {"_colorAntiAlias", 0x100000},    {"_encodeData", 0x400000},
    {"_watermark", 0x800000},           {"_renderClipped", 0x1000000},    {"_renderRelative", 0x2000000},
};

// Built on the plain googletest base and not on SigObjNatives, so that the test itself makes no
// SigObj.
class RenderFlag : public ::testing::TestWithParam<flag_row> {};

TEST_P(RenderFlag, IsItsBitWithoutAPeer) {
  JNIEnv *env = jni();
  // Counts spy objects and logged lines together, as a starting point and not as zero, since this
  // fixture does not reset the record and earlier tests may have left entries. The lambda ends the
  // lock before the JNI calls: the spy's constructor takes the same mutex, and a peer made on this
  // thread would otherwise hang the test instead of failing it.
  const size_t spies_before = [] {
    std::lock_guard<std::mutex> guard(sigobj_spy_calls().lock);
    return sigobj_spy_calls().created_on.size() + sigobj_spy_calls().log.size();
  }();
  local_ref<jclass> cls(env, env->FindClass(sigobj_class));
  ASSERT_TRUE(cls);
  // A static lookup, so it fails if the flag is an instance method.
  const jmethodID flag = env->GetStaticMethodID(cls.get(), GetParam().name, "()I");
  ASSERT_TRUE(flag);
  EXPECT_EQ(env->CallStaticIntMethod(cls.get(), flag), GetParam().value);
  EXPECT_FALSE(env->ExceptionCheck()) << take_exception_message(env);
  std::lock_guard<std::mutex> guard(sigobj_spy_calls().lock);
  // An equal count means that reading the flag neither created a spy nor called one.
  EXPECT_EQ(sigobj_spy_calls().created_on.size() + sigobj_spy_calls().log.size(), spies_before);
}

INSTANTIATE_TEST_SUITE_P(Flags, RenderFlag, ::testing::ValuesIn(render_flags), case_name<flag_row>);

}  // namespace
