// The natives of eSeal against a spy seal: the value each setter hands its
// operation (16-bit settings as the low 16 bits, signed; cacheImage as
// VARIANT_TRUE), what each reader makes of the seal's answer (sign-extended,
// any non-zero VARIANT_BOOL true, an empty and a null BSTR told apart), the
// capture's VARIANTs and number, closed arguments refused before the seal,
// and refusals raised with the seal's description.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "jvm/capture_spies.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;
using namespace QmSigCOMLib;

namespace {

const char closed_message[] = "std::exception - Attempt to use closed object";

class ESealNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jni();
    // The record outlives each test, so counts and answers left by an earlier one have to go
    // before the spy is bound.
    capture_spy_record().reset();
    seal_ = allocate(env_, "com/quillmere/signature/eSeal");
    ASSERT_TRUE(seal_) << take_exception_message(env_);
    spy_.emplace(env_, seal_.get(), spied::seal);
  }
  // The spy goes first, while seal_ is still a valid reference, because its destructor writes the
  // object's handle. The record is emptied once the seal can no longer be reached.
  void TearDown() override {
    spy_.reset();
    capture_spy_record().reset();
  }
  jmethodID method(const char *name, const char *sig) { return method_of(env_, seal_.get(), name, sig); }
  // nullopt means the operation was not called, which a stored 0 could not show. find() is used
  // because operator[] would add an entry.
  std::optional<long long> written(int position) {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    auto it = capture_spy_record().written.find(position);
    if (it == capture_spy_record().written.end()) return std::nullopt;
    return it->second;
  }
  // Takes the record's lock for itself, so it must not be called while a test holds that lock.
  void answer(int position, long long value) {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    capture_spy_record().answers[position] = value;
  }

  JNIEnv *env_ = nullptr;
  local_ref<jobject> seal_;
  std::optional<bound_capture_spy> spy_;
};

// An int setting written: the Java value and what its operation receives.
struct int_write_row {
  // For the put operations `position` is the even one of a pair: hScale is written at 8 and read
  // at 7.
  const char *name;
  const char *method;
  int position;
  jint value;
  long long received;
};

void PrintTo(const int_write_row &r, std::ostream *out) { *out << r.name; }

class IntSettingWrite : public ESealNatives, public ::testing::WithParamInterface<int_write_row> {};

// The spy stores what arrived after the native's conversion, so a value cut to 16 bits shows in
// the record as the number those bits stand for.
TEST_P(IntSettingWrite, HandsTheOperationItsWidth) {
  const int_write_row &row = GetParam();
  env_->CallVoidMethod(seal_.get(), method(row.method, "(I)V"), row.value);
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_EQ(written(row.position), row.received);
}

// Worked values: 70000 - 65536 = 4464; 65535 has all 16 bits set, which is -1 when signed; 65536
// has its low 16 bits clear, so 0; 32768 has only the sign bit, so -32768. The two alignments are
// LONG in the seal's table and keep the full value.
const int_write_row int_write_rows[] = {
    {"hScale 70000 keeps its low 16 bits", "hScale", 8, 70000, 4464},
    {"hScale -1 stays -1", "hScale", 8, -1, -1},
    {"vScale 65535 is -1", "vScale", 10, 65535, -1},
    {"vScale 65536 is 0", "vScale", 10, 65536, 0},
    {"transparency 32768 is -32768", "transparency", 12, 32768, -32768},
    {"hAlign keeps all 32 bits", "hAlign", 4, 70000, 70000},
    {"vAlign INT_MIN", "vAlign", 6, INT_MIN, INT_MIN},
};
INSTANTIATE_TEST_SUITE_P(Rows, IntSettingWrite, ::testing::ValuesIn(int_write_rows), case_name<int_write_row>);

// An int setting read: the seal's answer and what Java gets.
struct int_read_row {
  const char *name;
  const char *method;
  int position;
  long long answer;
  jint read;
};

void PrintTo(const int_read_row &r, std::ostream *out) { *out << r.name; }

class IntSettingRead : public ESealNatives, public ::testing::WithParamInterface<int_read_row> {};

// The spy first narrows the answer to the operation's own type, SHORT for scales and transparency,
// so the native has to widen it back to a jint.
TEST_P(IntSettingRead, GivesTheAnswerSignExtended) {
  const int_read_row &row = GetParam();
  answer(row.position, row.answer);
  EXPECT_EQ(env_->CallIntMethod(seal_.get(), method(row.method, "()I")), row.read);
  EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
}

// The negative 16-bit rows catch a widening without sign: -2 would then read as 65534 and -32768
// as 32768.
const int_read_row int_read_rows[] = {
    {"hScale -2", "hScale", 7, -2, -2},
    {"vScale -32768", "vScale", 9, -32768, -32768},
    {"transparency 32767", "transparency", 11, 32767, 32767},
    {"hAlign INT_MIN", "hAlign", 3, INT_MIN, INT_MIN},
    {"vAlign 3", "vAlign", 5, 3, 3},
    {"width", "width", 15, 640, 640},
    {"height", "height", 16, 480, 480},
};
INSTANTIATE_TEST_SUITE_P(Rows, IntSettingRead, ::testing::ValuesIn(int_read_rows), case_name<int_read_row>);

// The write goes to position 14 and the read comes from 13, so the two halves do not feed each
// other. JNI_TRUE is 1 but must arrive as -1. The answers 1 and 2 would read as false if the
// native compared with VARIANT_TRUE instead of testing for non-zero.
TEST_F(ESealNatives, CacheImageIsWrittenAsVariantTrueAndReadTrueForAnyNonZeroAnswer) {
  for (const auto &[value, received] : {std::pair{JNI_TRUE, -1}, std::pair{JNI_FALSE, 0}}) {
    env_->CallVoidMethod(seal_.get(), method("cacheImage", "(Z)V"), value);
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    EXPECT_EQ(written(14), received);
  }
  for (const auto &[answered, read] : {std::pair{-1, true}, std::pair{1, true}, std::pair{2, true}, std::pair{0, false}}) {
    answer(13, answered);
    EXPECT_EQ(env_->CallBooleanMethod(seal_.get(), method("cacheImage", "()Z")) == JNI_TRUE, read) << answered;
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
}

// A text setting read: the seal's BSTR (nullopt: a null one) and Java's text.
struct text_read_row {
  const char *name;
  const char *method;
  int position;
  std::optional<std::u16string> answer;
};

void PrintTo(const text_read_row &r, std::ostream *out) { *out << r.name; }

class TextSettingRead : public ESealNatives, public ::testing::WithParamInterface<text_read_row> {};

TEST_P(TextSettingRead, KeepsAnEmptyTextApartFromNull) {
  const text_read_row &row = GetParam();
  {
    // The inner block ends the lock before Java is called. The spy's operation takes the same
    // lock, so holding it across the call would hang the test.
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    capture_spy_record().text_answers[row.position] = row.answer;
  }
  local_ref<jstring> text(env_, static_cast<jstring>(env_->CallObjectMethod(seal_.get(), method(row.method, "()Ljava/lang/String;"))));
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  // Null has to arrive as a null Java reference, while an empty text has to be a real String of
  // length 0.
  if (!row.answer) {
    EXPECT_FALSE(text);
  } else {
    ASSERT_TRUE(text);
    EXPECT_EQ(utf16_of(env_, text.get()), *row.answer);
  }
}

// The length 3 is given for "a\0b" because a string built from the bare pointer would stop at the
// zero unit and the row would test only "a".
const text_read_row text_read_rows[] = {
    {"url empty", "url", 1, u""},
    {"url null", "url", 1, std::nullopt},
    {"url", "url", 1, u"file:///seal.png"},
    {"name with a zero unit", "name", 17, std::u16string(u"a\0b", 3)},
    {"id", "id", 19, u"{1234}"},
};
INSTANTIATE_TEST_SUITE_P(Rows, TextSettingRead, ::testing::ValuesIn(text_read_rows), case_name<text_read_row>);

// The pen character lies outside the 16-bit range and takes two units, so "Seal " plus the pen is
// 7 units long. NewString counts units, which is also what size() gives.
TEST_F(ESealNatives, TextSettersPassNullAsANullBstr) {
  struct text_write {
    const char *method;
    int position;
    std::optional<std::u16string> text;
  };
  const text_write writes[] = {{"url", 2, std::nullopt}, {"url", 2, u""}, {"name", 18, u"Seal \U0001F58B"}, {"name", 18, std::nullopt}};
  for (const text_write &w : writes) {
    local_ref<jstring> text(env_, w.text ? env_->NewString(reinterpret_cast<const jchar *>(w.text->data()),
                                                           static_cast<jsize>(w.text->size()))
                                         : nullptr);
    env_->CallVoidMethod(seal_.get(), method(w.method, "(Ljava/lang/String;)V"), text.get());
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    // Taken only after the Java call has returned and let go at the end of each round, so the next
    // call can reach the record.
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    EXPECT_EQ(capture_spy_record().texts_written[w.position], w.text) << w.method;
  }
}

// The failure stays set, so it meets both a reader and a setter. Each message is taken before the
// next call, since Java methods must not be called with an exception pending. The 0 is what the
// reader returns beside its exception.
TEST_F(ESealNatives, ARefusalIsRaisedWithTheSealsDescriptionAndTheReaderGivesZero) {
  {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    capture_spy_record().failure = E_INVALIDARG;
    capture_spy_record().failure_description = u"no seal image";
  }
  const std::string message = "COM error: [0x80070057] The parameter is incorrect.\r\nno seal image";
  EXPECT_EQ(env_->CallIntMethod(seal_.get(), method("hScale", "()I")), 0);
  EXPECT_EQ(take_exception_message(env_), message);
  env_->CallVoidMethod(seal_.get(), method("url", "(Ljava/lang/String;)V"), nullptr);
  EXPECT_EQ(take_exception_message(env_), message);
}

TEST_F(ESealNatives, AClosedSealIsRefusedBeforeTheSeal) {
  // Handle 0 is what marks a closed object. The spy keeps the cookie in its own field, so its
  // destructor can still revoke it although the handle is gone.
  set_handle(env_, seal_.get(), 0);
  env_->CallVoidMethod(seal_.get(), method("hScale", "(I)V"), 1);
  EXPECT_EQ(take_exception_message(env_), closed_message);
  EXPECT_EQ(env_->CallIntMethod(seal_.get(), method("width", "()I")), 0);
  EXPECT_EQ(take_exception_message(env_), closed_message);
  // Position 8 is the hScale put; no entry there shows that the refusal came before the seal was
  // called.
  EXPECT_FALSE(written(8));
}

// The capture: which arguments are given, and what the seal receives.
class SealCapture : public ESealNatives {
 protected:
  // The base part has to run first because it resets the record; the status set at the end would
  // otherwise be wiped. The control is a spy, but Hash and Key go through their real constructors,
  // so the signature library must be able to create them.
  void SetUp() override {
    ESealNatives::SetUp();
    control_ = allocate(env_, "com/quillmere/signature/SigCtl");
    ASSERT_TRUE(control_) << take_exception_message(env_);
    control_spy_.emplace(env_, control_.get(), spied::control);
    hash_ = new_object(env_, "com/quillmere/signature/Hash", "()V");
    key_ = new_object(env_, "com/quillmere/signature/Key", "()V");
    ASSERT_TRUE(hash_ && key_) << take_exception_message(env_);
    capture_spy_record().status = 3;
  }
  // The real peers are closed through Java. A test may have closed one already, so a second close
  // must raise nothing. The control's spy goes before the base part, while control_ still refers
  // to its object.
  void TearDown() override {
    for (jobject peer : {hash_.get(), key_.get()}) {
      env_->CallVoidMethod(peer, method_of(env_, peer, "close", "()V"));
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    control_spy_.reset();
    ESealNatives::TearDown();
  }
  // Returns whatever the native gives, 0 when it raised; the caller has to take the exception
  // before the next Java call.
  jint capture(jobject control, jint number, jstring who, jstring why, jobject hash, jobject key) {
    return env_->CallIntMethod(seal_.get(),
                               method("capture", "(Lcom/quillmere/signature/SigCtl;ILjava/lang/String;Ljava/lang/String;"
                                                 "Lcom/quillmere/signature/Hash;Lcom/quillmere/signature/Key;)I"),
                               control, number, who, why, hash, key);
  }

  local_ref<jobject> control_, hash_, key_;
  std::optional<bound_capture_spy> control_spy_;
};

// nullopt asks for a VT_BSTR whose pointer is null, not for VT_EMPTY or VT_NULL. Given a text,
// even an empty one, the pointer must be non-null.
bool is_text(const VARIANT &v, const std::optional<std::u16string> &text) {
  if (V_VT(&v) != VT_BSTR) return false;
  if (!text) return V_BSTR(&v) == nullptr;
  return V_BSTR(&v) && std::u16string(reinterpret_cast<const char16_t *>(V_BSTR(&v)), SysStringLen(V_BSTR(&v))) == *text;
}

// A null iid asks for a VT_DISPATCH holding a null pointer. Otherwise the object is identified by
// asking it for the interface; com_ptr releases the reference that query returns.
bool is_object(const VARIANT &v, const IID *iid) {
  if (V_VT(&v) != VT_DISPATCH) return false;
  if (!iid) return V_DISPATCH(&v) == nullptr;
  com_ptr<IUnknown> answer;
  return V_DISPATCH(&v) && SUCCEEDED(V_DISPATCH(&v)->QueryInterface(*iid, answer.put_void()));
}

// One round gives every argument and the other gives none. The numbers -3 and INT_MAX show that
// the native neither checks the range nor changes the value.
TEST_F(SealCapture, HandsTheSealTheNumberUnchangedAndTypedVariants) {
  struct capture_case {
    bool given;  // texts, hash, key and control given, or all null
    jint number;
  };
  for (const capture_case &c : {capture_case{true, -3}, capture_case{false, INT_MAX}}) {
    // Without the reset the second round would find two captures. It also zeroes the status, which
    // is why 3 is set again; the spies stay bound, since only the record is touched.
    capture_spy_record().reset();
    capture_spy_record().status = 3;
    local_ref<jstring> who(env_, c.given ? env_->NewStringUTF("Ada") : nullptr);
    // The empty reason must reach the seal as a non-null BSTR of length 0, apart from the null of
    // the other round.
    local_ref<jstring> why(env_, c.given ? env_->NewStringUTF("") : nullptr);
    EXPECT_EQ(capture(c.given ? control_.get() : nullptr, c.number, who.get(), why.get(), c.given ? hash_.get() : nullptr,
                      c.given ? key_.get() : nullptr),
              3);
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    ASSERT_EQ(capture_spy_record().captures.size(), 1u);
    const capture_call &call = capture_spy_record().captures[0];
    EXPECT_EQ(call.control, c.given);
    EXPECT_EQ(call.number, c.number);
    EXPECT_TRUE(is_text(call.who, c.given ? std::optional<std::u16string>(u"Ada") : std::nullopt));
    EXPECT_TRUE(is_text(call.why, c.given ? std::optional<std::u16string>(u"") : std::nullopt));
    EXPECT_TRUE(is_object(call.hash, c.given ? &IID_IHash : nullptr));
    EXPECT_TRUE(is_object(call.key, c.given ? &IID_IKey : nullptr));
  }
}

struct closed_row {
  const char *name;
  // The number is also the index into the array of objects in the test, so the two orders must
  // agree.
  int which;  // 0 receiver, 1 control, 2 hash, 3 key
};

void PrintTo(const closed_row &r, std::ostream *out) { *out << r.name; }

class SealClosedArgument : public SealCapture, public ::testing::WithParamInterface<closed_row> {};

TEST_P(SealClosedArgument, IsRefusedWithNothingCalled) {
  local_ref<jstring> who(env_, env_->NewStringUTF("Ada"));
  const jobject objects[] = {seal_.get(), control_.get(), hash_.get(), key_.get()};
  // Hash and key are real peers, so their own close() releases the COM object. The seal and the
  // control hold a cookie that belongs to their spy, so only the handle is zeroed and the spy
  // revokes the cookie later.
  if (GetParam().which >= 2) {
    env_->CallVoidMethod(objects[GetParam().which], method_of(env_, objects[GetParam().which], "close", "()V"));
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  } else {
    set_handle(env_, objects[GetParam().which], 0);
  }
  EXPECT_EQ(capture(control_.get(), 1, who.get(), who.get(), hash_.get(), key_.get()), 0);
  EXPECT_EQ(take_exception_message(env_), closed_message);
  std::lock_guard<std::mutex> guard(capture_spy_record().lock);
  // An empty list shows that the arguments were checked before the seal was called, because the
  // spy notes a capture even when it refuses it.
  EXPECT_TRUE(capture_spy_record().captures.empty());
}

const closed_row closed_rows[] = {{"receiver", 0}, {"control", 1}, {"hash", 2}, {"key", 3}};
INSTANTIATE_TEST_SUITE_P(Rows, SealClosedArgument, ::testing::ValuesIn(closed_rows), case_name<closed_row>);

}  // namespace
