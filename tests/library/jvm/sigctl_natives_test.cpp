// The natives of SigCtl against a spy control: paint proves the object open
// and calls nothing, the signature read gives a new Java SigObj of its own
// on every call (null for none), the assignment passes null through and
// refuses a closed SigObj before the control, refusals of the control are
// raised with its description, and every native but paint writes its entry
// and exit records (the read also its result).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "jvm/capture_spies.h"
#include "quillmere/jni/handle.h"
#include "quillmere/jni/peer.h"
#include "quillmere/jni/trace.h"
#include "support/case_names.h"
#include "support/jvm.h"
#include "support/thread_trace.h"

using namespace quillmere::jni;
using namespace qmvk_test;
using namespace QmSigCOMLib;
namespace fs = std::filesystem;

namespace {

const char closed_message[] = "std::exception - Attempt to use closed object";
// Matches what refuse() sets: 0x80070057 is E_INVALIDARG, followed by the system's text for it
// and, after the line break, the description.
const char refusal_message[] = "COM error: [0x80070057] The parameter is incorrect.\r\nthe control refuses";

// Each test gets a fresh record and a SigCtl bound to a spy. The control is made without running
// its Java constructor: the trace test below expects a single ctor record, and that one comes from
// its own new_object call.
class SigCtlNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jni();
    capture_spy_record().reset();
    control_ = allocate(env_, "com/quillmere/signature/SigCtl");
    ASSERT_TRUE(control_) << take_exception_message(env_);
    spy_.emplace(env_, control_.get(), spied::control);
  }
  void TearDown() override {
    // The spy was given the raw reference held by control_, so it ends first, while that reference
    // is still valid.
    spy_.reset();
    capture_spy_record().reset();
  }
  // The failure stays set until the record is reset, so every later call the control receives in
  // the test is refused, not just the next. Call it after any step that has to succeed on the
  // control.
  void refuse() {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    capture_spy_record().failure = E_INVALIDARG;
    capture_spy_record().failure_description = u"the control refuses";
  }
  // An exception raised by the method is left pending. The caller has to check or take it before
  // making further Java calls.
  void call_void(jobject on, const char *name, const char *sig = "()V") {
    env_->CallVoidMethod(on, method_of(env_, on, name, sig));
  }
  local_ref<jobject> read_signature() {
    return local_ref<jobject>(env_, env_->CallObjectMethod(control_.get(), method_of(env_, control_.get(), "signature",
                                                                                      "()Lcom/quillmere/signature/SigObj;")));
  }
  // Java overloads the name "signature", so the descriptor alone picks the setter here and the
  // getter in read_signature(). A null argument is passed on as it is.
  void assign(jobject signature) {
    env_->CallVoidMethod(control_.get(), method_of(env_, control_.get(), "signature", "(Lcom/quillmere/signature/SigObj;)V"),
                         signature);
  }

  JNIEnv *env_ = nullptr;
  local_ref<jobject> control_;
  std::optional<bound_capture_spy> spy_;
};

TEST_F(SigCtlNatives, PaintCallsNothingOnAnOpenControlAndRefusesAClosedOne) {
  call_void(control_.get(), "paint");
  EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  // A zero handle makes the control count as closed without calling its close method.
  set_handle(env_, control_.get(), 0);
  call_void(control_.get(), "paint");
  EXPECT_EQ(take_exception_message(env_), closed_message);
  std::lock_guard<std::mutex> guard(capture_spy_record().lock);
  // The counters only count up from zero, so a zero sum means that none of the three operations
  // was reached.
  EXPECT_EQ(capture_spy_record().signature_reads + capture_spy_record().about_boxes + capture_spy_record().window_reads, 0);
  EXPECT_TRUE(capture_spy_record().assigned.empty());
}

// One assignment: the argument, what the control is given, what Java sees.
struct assignment_row {
  const char *name;
  enum { none, open, closed } signature;
  bool refused;
  // An empty list means the control was never called, while {false} means it was called once with
  // a null pointer.
  std::vector<bool> assigned;  // per call: a pointer given
  const char *message;         // null: no exception
};

void PrintTo(const assignment_row &r, std::ostream *out) { *out << r.name; }

class Assignment : public SigCtlNatives, public ::testing::WithParamInterface<assignment_row> {};

TEST_P(Assignment, ReachesTheControlOnlyWithAnOpenOrNullSignature) {
  const assignment_row &row = GetParam();
  local_ref<jobject> signature;
  if (row.signature != assignment_row::none) {
    signature = new_object(env_, "com/quillmere/signature/SigObj", "()V");
    ASSERT_TRUE(signature) << take_exception_message(env_);
    // Closing in Java leaves the object itself non-null, so the native has to tell a closed SigObj
    // from a null one.
    if (row.signature == assignment_row::closed) call_void(signature.get(), "close");
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  if (row.refused) refuse();
  assign(signature.get());
  if (row.message) {
    EXPECT_EQ(take_exception_message(env_), row.message);
  } else {
    EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  {
    // The block releases the lock before the Java calls that follow, so none of them runs with it
    // held.
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    EXPECT_EQ(capture_spy_record().assigned, row.assigned);
  }
  // In the closed row this is a second close, which must not raise. The check after it also relies
  // on take_exception_message having cleared the earlier exception.
  if (signature) call_void(signature.get(), "close");
  EXPECT_FALSE(env_->ExceptionCheck());
}

// The last two rows differ in where the refusal happens. A closed signature stops in the native,
// so nothing is recorded; a refusing control has already noted the pointer when it fails, so
// {true} is expected along with the message.
const assignment_row assignment_rows[] = {
    {"null passes a null pointer", assignment_row::none, false, {false}, nullptr},
    {"an open signature passes its pointer", assignment_row::open, false, {true}, nullptr},
    {"a closed signature is refused before the control", assignment_row::closed, false, {}, closed_message},
    {"a refusal of the control is raised", assignment_row::open, true, {true}, refusal_message},
};
INSTANTIATE_TEST_SUITE_P(Rows, Assignment, ::testing::ValuesIn(assignment_rows), case_name<assignment_row>);

TEST_F(SigCtlNatives, EachReadGivesANewSigObjWithAHandleOfItsOwn) {
  // Without a signature set here the read would answer null, as the first EmptyRead row shows.
  capture_spy_record().signature = new_signature_object();
  ASSERT_TRUE(capture_spy_record().signature);
  local_ref<jobject> first = read_signature();
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  local_ref<jobject> second = read_signature();
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  ASSERT_TRUE(first && second);
  // IsSameObject compares the objects behind the references; two distinct local references could
  // still name one object.
  EXPECT_FALSE(env_->IsSameObject(first.get(), second.get()));
  local_ref<jclass> sigobj_class(env_, env_->FindClass("com/quillmere/signature/SigObj"));
  EXPECT_TRUE(env_->IsInstanceOf(first.get(), sigobj_class.get()));
  EXPECT_NE(handle_of(env_, first.get()), 0);
  EXPECT_NE(handle_of(env_, second.get()), 0);
  // Distinct handles matter because closing zeroes only the object's own: with a shared one,
  // closing the first would cut off the second.
  EXPECT_NE(handle_of(env_, first.get()), handle_of(env_, second.get()));

  // Closing one leaves the other bound to the signature.
  call_void(first.get(), "close");
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_EQ(handle_of(env_, first.get()), 0);
  {
    // The peer is released at the end of this block, before the second SigObj is closed.
    auto still = get_peer<ISigObj3>(env_, second.get());
    EXPECT_TRUE(still);
  }
  call_void(second.get(), "close");
  EXPECT_FALSE(env_->ExceptionCheck());
  std::lock_guard<std::mutex> guard(capture_spy_record().lock);
  EXPECT_EQ(capture_spy_record().signature_reads, 2);
}

// A read that gives no SigObj: why, and the exception Java sees.
struct empty_read_row {
  const char *name;
  bool closed;
  bool refused;
  // Counts reads that arrive at the control: 0 when the native stops at the closed handle, 1 when
  // the control itself answers null or refuses.
  int reads;
  const char *message;
};

void PrintTo(const empty_read_row &r, std::ostream *out) { *out << r.name; }

class EmptyRead : public SigCtlNatives, public ::testing::WithParamInterface<empty_read_row> {};

TEST_P(EmptyRead, GivesNull) {
  const empty_read_row &row = GetParam();
  if (row.closed) set_handle(env_, control_.get(), 0);
  if (row.refused) refuse();
  // The result is null for a missing signature and for a raised exception alike, so the message
  // check and the read count tell the rows apart.
  EXPECT_FALSE(read_signature());
  if (row.message) {
    EXPECT_EQ(take_exception_message(env_), row.message);
  } else {
    EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  std::lock_guard<std::mutex> guard(capture_spy_record().lock);
  EXPECT_EQ(capture_spy_record().signature_reads, row.reads);
}

const empty_read_row empty_read_rows[] = {
    {"a control without a signature answers null", false, false, 1, nullptr},
    {"a closed control raises", true, false, 0, closed_message},
    {"a refusal of the control is raised", false, true, 1, refusal_message},
};
INSTANTIATE_TEST_SUITE_P(Rows, EmptyRead, ::testing::ValuesIn(empty_read_rows), case_name<empty_read_row>);

TEST_F(SigCtlNatives, TheAboutBoxIsTheControlsAndItsRefusalIsRaised) {
  call_void(control_.get(), "aboutBox");
  EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  refuse();
  call_void(control_.get(), "aboutBox");
  EXPECT_EQ(take_exception_message(env_), refusal_message);
  std::lock_guard<std::mutex> guard(capture_spy_record().lock);
  // The refused call counts too, which shows that the exception came from the control and not from
  // a check before it.
  EXPECT_EQ(capture_spy_record().about_boxes, 2);
}

// The trace of this thread while the natives run: each record reduced to
// its kind, function and, for a return value, whether it is a reference.
class SigCtlTraces : public SigCtlNatives {
 protected:
  void SetUp() override {
    // Tracing starts before the base SetUp, so records written while the control is made and bound
    // would be seen as well. If the start fails, SetUp returns here and no control is created.
    ASSERT_NO_FATAL_FAILURE(trace_.start("sigctl-traces.log"));
    SigCtlNatives::SetUp();
  }
  void TearDown() override {
    SigCtlNatives::TearDown();
    trace_.stop();
  }
  // This thread's records of vkj_sigctl.cpp, reduced.
  std::vector<std::string> records() {
    // The groups are the kind, the function and the value. The path and the line number are
    // matched but not captured, so moving code within the traced source does not change the
    // result. The last alternative accepts any other text as a value.
    static const std::regex record(R"(^\s*(=>|RET:)\[[^\]]*vkj_sigctl\.cpp@\s*\d+\] (\w+)\(\) -- (0x[0-9a-f]+|0|.*)$)");
    std::vector<std::string> seen;
    for (const std::string &body : trace_.lines()) {
      std::smatch m;
      if (std::regex_match(body, m, record)) {
        const std::string text = m[3].str();
        // An address differs from run to run, so "RET: f() -- 0x1a2b" becomes "RET: f reference",
        // while a returned 0 stays "RET: f 0". Entry records drop their value.
        seen.push_back(m[1].str() + " " + m[2].str() +
                       (m[1] == "RET:" ? (text.rfind("0x", 0) == 0 ? " reference" : " " + text) : ""));
      } else if (body.find_first_not_of(' ') != std::string::npos && body.substr(body.find_first_not_of(' ')) == "<=") {
        // An exit record carries no function name; only its position ties it to an entry.
        seen.push_back("<=");
      } else {
        // A record of another form is kept and marked, so it fails the comparison instead of
        // vanishing.
        seen.push_back("<unexpected> " + body);
      }
    }
    return seen;
  }

  thread_trace trace_;
};

TEST_F(SigCtlTraces, EveryNativeButPaintWritesEntryAndExitUnderItsExportsName) {
  capture_spy_record().signature = new_signature_object();
  const std::string p = "Java_com_quillmere_signature_SigCtl_";
  // A second control is constructed because control_ skipped its constructor and so cannot show
  // the ctor record.
  local_ref<jobject> created = new_object(env_, "com/quillmere/signature/SigCtl", "()V");
  ASSERT_TRUE(created) << take_exception_message(env_);
  // Calling finalize by hand puts its records in this thread's trace. It runs on a control that is
  // already closed and must not raise.
  for (const char *name : {"close", "finalize"}) {
    call_void(created.get(), name);
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  local_ref<jobject> signature = read_signature();
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  ASSERT_TRUE(signature);
  assign(nullptr);
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  // paint succeeds here and raises on the closed control below, yet neither call has an entry in
  // the expected list.
  for (const char *name : {"aboutBox", "paint"}) {
    call_void(control_.get(), name);
    ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  set_handle(env_, control_.get(), 0);
  EXPECT_FALSE(read_signature());
  EXPECT_EQ(take_exception_message(env_), closed_message);
  call_void(control_.get(), "paint");
  EXPECT_EQ(take_exception_message(env_), closed_message);
  call_void(signature.get(), "close");
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);

  // JNI export names of overloaded natives add two underscores and the mangled argument types:
  // nothing follows for the getter, and in the setter's name "_2" stands for the semicolon that
  // ends the class descriptor.
  const std::vector<std::string> expected = {
      "=> " + p + "ctor", "<=",
      "=> " + p + "close", "<=",
      "=> " + p + "finalize", "<=",
      "=> " + p + "signature__", "RET: " + p + "signature__ reference", "<=",
      "=> " + p + "signature__Lcom_quillmere_signature_SigObj_2", "<=",
      "=> " + p + "aboutBox", "<=",
      // The closed control: null, after its exception was raised.
      "=> " + p + "signature__", "RET: " + p + "signature__ 0", "<=",
  };
  // The whole list is compared, so an extra, missing or reordered record fails the test.
  EXPECT_EQ(records(), expected);
}

}  // namespace
