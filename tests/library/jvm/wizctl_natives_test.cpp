// The natives of WizCtl against a spy control: each operation reaches its
// position with the values as Java gave them (booleans as -1/0, a null id
// as a null BSTR), answers come back converted (only -1 is true), a refusal
// or a closed object gives the method's failure value; construction checks
// the event protocol's properties and hands over a sink; the closing rules;
// and setFont's calls on the control's own font, also for a descriptor that
// lacks fields.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

#include "jvm/call_outcome.h"
#include "jvm/spy_suite.h"
#include "jvm/wizctl_spy.h"
#include "quillmere/jni/local_ref.h"
#include "support/case_names.h"
#include "support/jvm.h"
#include "support/thread_trace.h"

extern "C" {
// The exports are declared by their JNI names so that tests can call them without a Java call in
// between. The trailing double underscore in zoom__ and enableWizardDisplay__ is how JNI names an
// overload with an empty parameter list, here the reading one.
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_setFont(JNIEnv *env, jobject self, jobject descriptor);
JNIEXPORT jfloat JNICALL Java_com_quillmere_signature_WizCtl_zoom__(JNIEnv *env, jobject self);
JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_padWidth(JNIEnv *env, jobject self);
JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_padHeight(JNIEnv *env, jobject self);
JNIEXPORT jboolean JNICALL Java_com_quillmere_signature_WizCtl_inkingPad(JNIEnv *env, jobject self);
JNIEXPORT jboolean JNICALL Java_com_quillmere_signature_WizCtl_padConnect(JNIEnv *env, jobject self);
JNIEXPORT jboolean JNICALL Java_com_quillmere_signature_WizCtl_enableWizardDisplay__(JNIEnv *env, jobject self);
JNIEXPORT jobject JNICALL Java_com_quillmere_signature_WizCtl_getObjectState(JNIEnv *env, jobject self, jstring id);
}

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

const char closed_message[] = "std::exception - Attempt to use closed object";
// E_INVALIDARG printed as a number with its system text, then CRLF and the description that
// refuse() gives the spy. The text is compared literally, so a change to the description in
// refuse() needs the same change here.
const char refusal_message[] = "COM error: [0x80070057] The parameter is incorrect.\r\nthe control refuses";
const char wizctl_class[] = "com/quillmere/signature/WizCtl";

// The answers the spy gives and the lines it wrote.
using spy = spy_record<wizctl_calls, wizctl_spy_calls>;
constexpr auto &control_log = spy::log;
// Returns a copy made under the lock, so a test compares it after the lock is released.
std::vector<std::string> font_log() {
  std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
  return wizctl_spy_calls().font_log;
}
// The refusal stays in the spy's record until it is overwritten or reset. Callers run this while
// they do not hold the spy's lock.
void refuse() {
  spy::answer([](wizctl_calls &c) {
    c.failure = E_INVALIDARG;
    c.failure_description = u"the control refuses";
  });
}

// Common fixture: the base class gets the Java class name and provides env_ and object_, a WizCtl
// already bound to a spy control when a test body starts.
class WizCtlNatives : public spy_peer_test<spy, put_wizctl_spy_in_place> {
 protected:
  WizCtlNatives() : spy_peer_test(wizctl_class) {}
  void SetUp() override {
    spy_peer_test::SetUp();
    // Without this, each exact comparison of control_log() would also have to list what the
    // constructor called, and the rows that expect an empty log would fail.
    spy::answer([](wizctl_calls &c) { c.log.clear(); });  // the construction's own calls
  }
  // An exception raised by the Java method stays pending, so the caller has to check or take it
  // before making further JNI calls.
  void call_void(jobject on, const char *name, const char *sig = "()V") {
    env_->CallVoidMethod(on, method_of(env_, on, name, sig));
  }
};

// One native call: the spy's answers, the control's log, what Java sees.
struct operation_row {
  // Names the case and is also what PrintTo shows for a failing row.
  const char *name;
  // Method name, signature and a function that builds the arguments. It is a function because the
  // table is filled before there is a JNIEnv to create Java objects with; nullptr means no
  // arguments.
  native_call call;
  // May be nullptr, in which case the spy keeps the answers it already has.
  std::function<void(wizctl_calls &)> answers;  // lock held
  // refused makes the control fail the call through refuse(); closed sets the object's handle to 0
  // for the length of the call.
  enum { open, refused, closed } state;
  // The complete list of expected lines. An empty list states that the native never reached the
  // control.
  std::vector<std::string> log;
  // The result as type and value, then the exception message, which is empty when nothing was
  // raised.
  outcome seen;
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failing row would be printed
// as raw bytes.
void PrintTo(const operation_row &r, std::ostream *out) { *out << r.name; }

class Operation : public WizCtlNatives, public ::testing::WithParamInterface<operation_row> {};

// Prepares the spy, puts the object in the row's state, makes the call through Java and then
// compares both what Java saw and what the control logged.
TEST_P(Operation, ReachesItsPositionAndAnswersConverted) {
  const operation_row &row = GetParam();
  {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    if (row.answers) row.answers(wizctl_spy_calls());
  }
  // Comes after the row's answers, so a refused call can have a good value waiting. "a refused
  // padConnect is false" sets the flag to -1 and still expects false, which shows that the answer
  // is dropped on failure.
  if (row.state == operation_row::refused) refuse();
  const jlong handle = handle_of(env_, object_.get());
  if (row.state == operation_row::closed) set_handle(env_, object_.get(), 0);
  EXPECT_EQ(call(env_, object_.get(), row.call), row.seen);
  // Binds the object to its control again, so a closed row does not leave it cut off from the
  // control it was built with.
  set_handle(env_, object_.get(), handle);
  EXPECT_EQ(control_log(), row.log);
}

// Setting the tag and the matching member is enough here: a VT_I4 owns no memory, so copies can be
// made freely and need no VariantClear.
VARIANT i4(LONG v) {
  VARIANT x;
  V_VT(&x) = VT_I4;
  V_I4(&x) = v;
  return x;
}
// Takes a VARIANT_BOOL, whose true is -1 and not 1; pass VARIANT_TRUE or VARIANT_FALSE.
VARIANT boolean(VARIANT_BOOL v) {
  VARIANT x;
  V_VT(&x) = VT_BOOL;
  V_BOOL(&x) = v;
  return x;
}
// The class reference is released on return, but the new Integer is handed out as a bare local
// reference inside the jvalue, which does not delete it.
jvalue integer(JNIEnv *env, jint v) {
  local_ref<jclass> cls(env, env->FindClass("java/lang/Integer"));
  return jvalue{.l = env->NewObject(cls.get(), env->GetMethodID(cls.get(), "<init>", "(I)V"), v)};
}
// release() takes the reference out of its owner. Otherwise it would be deleted at the end of the
// expression and the jvalue would hold a dead reference.
jvalue plain_object(JNIEnv *env) { return jvalue{.l = new_object(env, "java/lang/Object", "()V").release()}; }

// One field of the spy answers inkingPad, enableWizardDisplay and padConnect alike. Rows use -1,
// which must become true, and 1, which must become false, so a plain test for nonzero in a native
// would be caught.
auto flag(VARIANT_BOOL v) {
  return [v](wizctl_calls &r) { r.flag = v; };
}

// An int, a String and four Objects, so a row has to supply six arguments in that order.
const char add_object_sig[] = "(ILjava/lang/String;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)V";
// An int and six Objects, so a row has to supply seven arguments.
const char add_primitive_sig[] =
    "(ILjava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)V";
// Raised for an argument such as a plain java.lang.Object. The rows that expect it also expect an
// empty log, so the arguments must be converted before the control is called.
const char no_conversion[] = "Conversion of java object to COM variant not implemented for the type provided";

// The signature picks the overload: zoom with ()F reads and with (F)V writes. For a value such as
// -480 from get_PadHeight the sign must survive. A refused zoom read shows as float 0 here,
// although the native itself returns -1, because Java does not see the return value of a native
// that leaves an exception pending. On a closed control even paint and reset raise, although an
// open paint calls nothing.
const operation_row operation_rows[] = {
    {"inkingPad -1 is true", {"inkingPad", "()Z", nullptr}, flag(-1), operation_row::open, {"14 get_InkingPad"}, {"boolean true", ""}},
    {"inkingPad 1 is false", {"inkingPad", "()Z", nullptr}, flag(1), operation_row::open, {"14 get_InkingPad"}, {"boolean false", ""}},
    {"enableWizardDisplay read -1 is true", {"enableWizardDisplay", "()Z", nullptr}, flag(-1), operation_row::open,
     {"15 get_EnableWizardDisplay"}, {"boolean true", ""}},
    {"enableWizardDisplay read 1 is false", {"enableWizardDisplay", "()Z", nullptr}, flag(1), operation_row::open,
     {"15 get_EnableWizardDisplay"}, {"boolean false", ""}},
    {"enableWizardDisplay true sends -1", {"enableWizardDisplay", "(Z)V", [](JNIEnv *) { return std::vector<jvalue>{Z(true)}; }},
     nullptr, operation_row::open, {"16 put_EnableWizardDisplay(-1)"}, {"void", ""}},
    {"enableWizardDisplay false sends 0", {"enableWizardDisplay", "(Z)V", [](JNIEnv *) { return std::vector<jvalue>{Z(false)}; }},
     nullptr, operation_row::open, {"16 put_EnableWizardDisplay(0)"}, {"void", ""}},
    {"padWidth", {"padWidth", "()I", nullptr}, [](wizctl_calls &r) { r.width = 640; }, operation_row::open, {"17 get_PadWidth"},
     {"int 640", ""}},
    {"padHeight", {"padHeight", "()I", nullptr}, [](wizctl_calls &r) { r.height = -480; }, operation_row::open, {"19 get_PadHeight"},
     {"int -480", ""}},
    {"zoom read", {"zoom", "()F", nullptr}, [](wizctl_calls &r) { r.zoom = 1.25f; }, operation_row::open, {"21 get_Zoom"},
     {"float 1.25", ""}},
    {"zoom write passes the float", {"zoom", "(F)V", [](JNIEnv *) { return std::vector<jvalue>{F(0.1f)}; }}, nullptr,
     operation_row::open, {"22 put_Zoom(0.1)"}, {"void", ""}},
    {"padConnect -1 is true", {"padConnect", "()Z", nullptr}, flag(-1), operation_row::open, {"23 PadConnect"}, {"boolean true", ""}},
    {"padConnect 1 is false", {"padConnect", "()Z", nullptr}, flag(1), operation_row::open, {"23 PadConnect"}, {"boolean false", ""}},
    {"padDisconnect", {"padDisconnect", "()V", nullptr}, nullptr, operation_row::open, {"24 PadDisconnect"}, {"void", ""}},
    {"display", {"display", "()V", nullptr}, nullptr, operation_row::open, {"30 Display"}, {"void", ""}},
    {"addObject passes its values in order",
     {"addObject", add_object_sig,
      [](JNIEnv *env) { return std::vector<jvalue>{I(7), text(env, u"ok"), integer(env, 5), null(), text(env, u"x"), Z(false)}; }},
     nullptr, operation_row::open, {"26 AddObject(7, \"ok\", VT_I4 5, VT_EMPTY, VT_BSTR \"x\", VT_EMPTY)"}, {"void", ""}},
    {"addObject with a null id passes a null BSTR",
     {"addObject", add_object_sig,
      [](JNIEnv *env) { return std::vector<jvalue>{I(-1), null(), null(), null(), null(), integer(env, 2)}; }},
     nullptr, operation_row::open, {"26 AddObject(-1, null, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_I4 2)"}, {"void", ""}},
    {"addObject with a value without conversion adds nothing",
     {"addObject", add_object_sig,
      [](JNIEnv *env) { return std::vector<jvalue>{I(1), text(env, u"a"), null(), null(), null(), plain_object(env)}; }},
     nullptr, operation_row::open, {}, {"void", no_conversion}},
    {"addPrimitive passes its six values in order",
     {"addPrimitive", add_primitive_sig,
      [](JNIEnv *env) {
        // The integers 1 to 4 differ on purpose of the check: two swapped arguments would show up
        // in the logged line. The null before the last value must arrive as VT_EMPTY and keep its
        // place.
        return std::vector<jvalue>{I(3), integer(env, 1), integer(env, 2), integer(env, 3), integer(env, 4), null(),
                                   text(env, u"o")};
      }},
     nullptr, operation_row::open, {"27 AddPrimitive(3, VT_I4 1, VT_I4 2, VT_I4 3, VT_I4 4, VT_EMPTY, VT_BSTR \"o\")"},
     {"void", ""}},
    {"addPrimitive with a value without conversion adds nothing",
     {"addPrimitive", add_primitive_sig,
      [](JNIEnv *env) { return std::vector<jvalue>{I(3), plain_object(env), null(), null(), null(), null(), null()}; }},
     nullptr, operation_row::open, {}, {"void", no_conversion}},
    {"getObjectState of a VT_I4 is an Integer",
     {"getObjectState", "(Ljava/lang/String;)Ljava/lang/Object;", [](JNIEnv *env) { return std::vector<jvalue>{text(env, u"s")}; }},
     [](wizctl_calls &r) { r.state = i4(5); }, operation_row::open, {"28 GetObjectState(\"s\")"}, {"Integer 5", ""}},
    {"getObjectState of a type without conversion is null",
     {"getObjectState", "(Ljava/lang/String;)Ljava/lang/Object;", [](JNIEnv *env) { return std::vector<jvalue>{text(env, u"s")}; }},
     [](wizctl_calls &r) { r.state = boolean(VARIANT_TRUE); }, operation_row::open, {"28 GetObjectState(\"s\")"},
     {"null", "Conversion of COM variant to java object not implemented"}},
    {"fireClick", {"fireClick", "(Ljava/lang/String;)V", [](JNIEnv *env) { return std::vector<jvalue>{text(env, u"b")}; }},
     nullptr, operation_row::open, {"31 FireClick(\"b\")"}, {"void", ""}},
    {"a refused zoom read", {"zoom", "()F", nullptr}, nullptr, operation_row::refused, {"21 get_Zoom"}, {"float 0", refusal_message}},
    {"a refused padConnect is false", {"padConnect", "()Z", nullptr}, flag(-1), operation_row::refused, {"23 PadConnect"},
     {"boolean false", refusal_message}},
    {"a refused getObjectState is null",
     {"getObjectState", "(Ljava/lang/String;)Ljava/lang/Object;", [](JNIEnv *env) { return std::vector<jvalue>{text(env, u"?")}; }},
     [](wizctl_calls &r) { r.state = i4(5); }, operation_row::refused, {"28 GetObjectState(\"?\")"}, {"null", refusal_message}},
    {"zoom on a closed control", {"zoom", "()F", nullptr}, nullptr, operation_row::closed, {}, {"float 0", closed_message}},
    {"padWidth on a closed control is 0", {"padWidth", "()I", nullptr}, nullptr, operation_row::closed, {}, {"int 0", closed_message}},
    {"paint on a closed control raises", {"paint", "()V", nullptr}, nullptr, operation_row::closed, {}, {"void", closed_message}},
    {"paint calls nothing", {"paint", "()V", nullptr}, nullptr, operation_row::open, {}, {"void", ""}},
    {"reset on a closed control raises", {"reset", "()V", nullptr}, nullptr, operation_row::closed, {}, {"void", closed_message}},
};
INSTANTIATE_TEST_SUITE_P(Rows, Operation, ::testing::ValuesIn(operation_rows), case_name<operation_row>);

// Construction: what the spy answers, what Java sees, what stays.
struct construction_row {
  const char *name;
  // Called without a null check, unlike the answers of operation_row, so a row with nothing to
  // change passes an empty lambda.
  std::function<void(wizctl_calls &)> answers;  // lock held
  const char *message;                          // "": none
  // Also true for rows in which the constructor raises after the control was made: the handle is
  // kept, and the object still has to be closed.
  bool bound;                                   // handle keeps a cookie
  // How many sinks the control must have received. It is 0 in each failing row, since the checks
  // come before the sink is handed over.
  int sinks;
};

void PrintTo(const construction_row &r, std::ostream *out) { *out << r.name; }

class Construction : public WizCtlNatives, public ::testing::WithParamInterface<construction_row> {};

// A VT_EMPTY value, used as the answer for a property that the control does not have.
VARIANT empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

// Builds a second object beside the fixture's own, with the row's answers in place before its
// constructor runs, and then checks that it can be closed whatever the constructor did.
TEST_P(Construction, ChecksTheEventProtocolBeforeTheSink) {
  const construction_row &row = GetParam();
  // Drops what the fixture's own object left in the record. Its sink would otherwise be counted
  // too, and the first row would find 2 instead of 1.
  wizctl_spy_calls().reset();
  {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    row.answers(wizctl_spy_calls());
  }
  // Allocation and the call of ctor are separate steps, so the object is still at hand when ctor
  // raises and its handle can be examined.
  local_ref<jobject> made = allocate(env_, wizctl_class);
  call_void(made.get(), "ctor");
  // Taking the message also clears the exception, which has to happen before the JNI calls that
  // follow.
  EXPECT_EQ(env_->ExceptionCheck() ? take_exception_message(env_) : "", row.message);
  EXPECT_EQ(handle_of(env_, made.get()) != 0, row.bound);
  {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    EXPECT_EQ(wizctl_spy_calls().sinks_given, row.sinks);
    // close reads a property of the control as well, so a failure left in place here would make
    // the close below fail for the wrong reason.
    wizctl_spy_calls().property_failure = S_OK;
  }
  // The Java side can still close what was made.
  call_void(made.get(), "close");
  // Holds for the control that could not be made too: its handle is already 0, and close accepts
  // that silently where paint and reset would raise.
  EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_EQ(handle_of(env_, made.get()), 0);
}

// A missing property and a failed read are told apart: the first gives the incompatibility
// message, the second the COM error, with E_NOTIMPL shown as 0x80004001. When creation fails,
// there is a fixed message without a code and the handle stays 0.
const construction_row construction_rows[] = {
    {"a compatible control gets a sink", [](wizctl_calls &) {}, "", true, 1},
    {"without _EventHandle it is incompatible", [](wizctl_calls &r) { r.event_handle = empty(); },
     "Incompatible WizCOM component detected", true, 0},
    {"without _InEventHandler it is incompatible", [](wizctl_calls &r) { r.in_event_handler = empty(); },
     "Incompatible WizCOM component detected", true, 0},
    {"a failed property read is the COM error", [](wizctl_calls &r) { r.property_failure = E_NOTIMPL; },
     "COM error: [0x80004001] Not implemented", true, 0},
    {"a control that cannot be made", [](wizctl_calls &r) { r.create_failure = E_OUTOFMEMORY; },
     "create WizCtl COM object failed", false, 0},
};
INSTANTIATE_TEST_SUITE_P(Rows, Construction, ::testing::ValuesIn(construction_rows), case_name<construction_row>);

// A Java caller sees 0 for any native that leaves an exception pending; the
// values the natives return after a failure show only when called directly.
TEST_F(WizCtlNatives, ExportsReturnTheirFailureValuesAfterAnError) {
  // Both passes expect the same return values; only the cause of the failure differs. Each pass
  // ends by undoing its own setup so that the next starts from an open object.
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "refused");
    const jlong handle = handle_of(env_, object_.get());
    if (closed) {
      set_handle(env_, object_.get(), 0);
    } else {
      refuse();
      // The guard is taken after refuse() and ends with this block. The mutex is not recursive, so
      // this thread must not hold it while the natives below run against the spy.
      std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
      // These answers differ from the failure values. A native that passed on the control's answer
      // despite the refusal would return true, 5 or 2.0 and be noticed.
      wizctl_spy_calls().flag = VARIANT_TRUE;
      wizctl_spy_calls().width = wizctl_spy_calls().height = 5;
      wizctl_spy_calls().zoom = 2.0f;
    }
    jobject self = object_.get();
    // The only one of these natives whose failure value is not zero, false or null.
    EXPECT_EQ(Java_com_quillmere_signature_WizCtl_zoom__(env_, self), -1.0f);
    // Checks that an exception was raised and also clears it, so the next native starts with none
    // pending. The same pair of steps follows each call below.
    EXPECT_NE(take_exception_message(env_), "<no exception>");
    EXPECT_EQ(Java_com_quillmere_signature_WizCtl_padWidth(env_, self), 0);
    EXPECT_NE(take_exception_message(env_), "<no exception>");
    EXPECT_EQ(Java_com_quillmere_signature_WizCtl_padHeight(env_, self), 0);
    EXPECT_NE(take_exception_message(env_), "<no exception>");
    // The three share one function type, so their addresses can stand in one list.
    for (auto read : {&Java_com_quillmere_signature_WizCtl_inkingPad, &Java_com_quillmere_signature_WizCtl_padConnect,
                      &Java_com_quillmere_signature_WizCtl_enableWizardDisplay__}) {
      EXPECT_EQ(read(env_, self), JNI_FALSE);
      EXPECT_NE(take_exception_message(env_), "<no exception>");
    }
    // The jvalue holds a bare local reference; the wrapper deletes it at the end of each pass.
    local_ref<jstring> id(env_, static_cast<jstring>(text(env_, u"s").l));
    EXPECT_EQ(Java_com_quillmere_signature_WizCtl_getObjectState(env_, self, id.get()), nullptr);
    EXPECT_NE(take_exception_message(env_), "<no exception>");
    set_handle(env_, object_.get(), handle);
    // Takes back the refusal, which would otherwise still be in force during the closed pass and
    // afterwards.
    wizctl_spy_calls().reset();
  }
}

TEST_F(WizCtlNatives, CloseSetsTheWizardEventOnceAndThenDoesNothing) {
  call_void(object_.get(), "close");
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  // A timeout of 0 only polls, so a missing signal fails the test at once instead of hanging it.
  EXPECT_EQ(WaitForSingleObject(wizctl_spy_event(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(handle_of(env_, object_.get()), 0);
  // The handle is 0 by now, so both calls go through the closed path and must stay silent.
  for (const char *again : {"close", "finalize"}) {
    call_void(object_.get(), again);
    EXPECT_FALSE(env_->ExceptionCheck()) << again << ": " << take_exception_message(env_);
  }
  // Closing never detaches the sink nor calls anything else of the control.
  EXPECT_EQ(control_log(), std::vector<std::string>{});
}

// Closing while the control says it is inside an event, by its property's
// value (any type convertible to VT_BOOL), or when the value is unreadable.
struct in_handler_row {
  const char *name;
  // GoogleTest copies the rows and the test clears the spy's copy afterwards, so the value must
  // own no memory. VT_BOOL and VT_I4 qualify; a VT_BSTR here would leave the row pointing to a
  // freed string.
  VARIANT value;
  const char *message;
};

void PrintTo(const in_handler_row &r, std::ostream *out) { *out << r.name; }

class CloseInsideEvent : public WizCtlNatives, public ::testing::WithParamInterface<in_handler_row> {};

// A refused close must change nothing: the handle stays, the wizard event is not set and the
// object can still be used.
TEST_P(CloseInsideEvent, IsRefusedAndTheObjectStaysOpen) {
  const in_handler_row &row = GetParam();
  {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    wizctl_spy_calls().in_event_handler = row.value;
  }
  call_void(object_.get(), "close");
  EXPECT_EQ(take_exception_message(env_), row.message);
  EXPECT_NE(handle_of(env_, object_.get()), 0);
  EXPECT_NE(WaitForSingleObject(wizctl_spy_event(), 0), WAIT_OBJECT_0);
  // paint makes a good probe: it calls nothing on the control, yet raises on a closed object.
  call_void(object_.get(), "paint");
  EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
  // Clears the value and then empties the optional that holds it. The spy's record outlives this
  // body, and a later close would be refused again if the value stayed.
  VariantClear(&*wizctl_spy_calls().in_event_handler);
  wizctl_spy_calls().in_event_handler.reset();
}

// The integer 1 is not VARIANT_TRUE itself, so the second row passes only if the value is
// converted to VT_BOOL and not compared with -1 directly.
const in_handler_row in_handler_rows[] = {
    {"VT_BOOL true", boolean(VARIANT_TRUE), "Invalid call to close() from onPadEvent"},
    {"VT_I4 1 converts to true", i4(1), "Invalid call to close() from onPadEvent"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CloseInsideEvent, ::testing::ValuesIn(in_handler_rows), case_name<in_handler_row>);

TEST_F(WizCtlNatives, CloseWithAnUnconvertibleInEventHandlerIsTheCOMError) {
  {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    // Conversion to VT_BOOL accepts strings such as "True" or a number. "maybe" is neither, which
    // gives DISP_E_TYPEMISMATCH, 0x80020005.
    V_BSTR(&text) = SysAllocString(OLESTR("maybe"));
    // A plain copy of the structure: the string now belongs to the spy's value, so the local
    // variant must not be cleared as well.
    wizctl_spy_calls().in_event_handler = text;
  }
  call_void(object_.get(), "close");
  EXPECT_EQ(take_exception_message(env_), "COM error: [0x80020005] Type mismatch.");
  // The value is examined before the handle is given up, so an unreadable answer leaves the object
  // open.
  EXPECT_NE(handle_of(env_, object_.get()), 0);
  std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
  // VARIANT has no destructor, so the string must be freed here before reset() forgets the pointer
  // to it.
  VariantClear(&*wizctl_spy_calls().in_event_handler);
  wizctl_spy_calls().in_event_handler.reset();
}

// setFont: the descriptor, the control's font, the calls on it, what Java
// sees.
struct font_row {
  const char *name;
  // Builds the descriptor inside the test, because Java objects need the JNIEnv. An empty
  // local_ref stands for a null descriptor.
  std::function<local_ref<jobject>(JNIEnv *)> descriptor;
  // Selects what the control hands out as its font: an OLE font, none at all, or an object that is
  // not an OLE font.
  wizctl_calls::font_kind font;
  bool refused;
  // Calls on the control itself; those on the font object are expected separately in font_calls.
  std::vector<std::string> log;
  std::vector<std::string> font_calls;
  const char *exception_class;  // "<no exception>" when none
  const char *message;
};

void PrintTo(const font_row &r, std::ostream *out) { *out << r.name; }

class SetFont : public WizCtlNatives, public ::testing::WithParamInterface<font_row> {};

local_ref<jobject> pad_font(JNIEnv *env, const char16_t *name, double size, bool bold, bool underline, bool strikethrough,
                            jshort weight) {
  // The local variable hides the helper of the same name, hence the qualified call. A null name
  // becomes a null reference and not an empty string.
  local_ref<jstring> text(env, name ? static_cast<jstring>(qmvk_test::text(env, name).l) : nullptr);
  return new_object(env, "com/quillmere/signature/PadFont", "(Ljava/lang/String;DZZZS)V", text.get(), size, jboolean(bold),
                    jboolean(underline), jboolean(strikethrough), weight);
}

// Fills only name, size, bold and weight. Lookups for underline fail on this class, which lets the
// rows test a descriptor with missing fields.
local_ref<jobject> partial_font(JNIEnv *env) {
  local_ref<jobject> font = new_object(env, "com/quillmere/testing/PartialFont", "()V");
  local_ref<jclass> cls(env, env->GetObjectClass(font.get()));
  local_ref<jstring> name(env, static_cast<jstring>(text(env, u"Tahoma").l));
  env->SetObjectField(font.get(), env->GetFieldID(cls.get(), "name", "Ljava/lang/String;"), name.get());
  env->SetDoubleField(font.get(), env->GetFieldID(cls.get(), "size", "D"), 8.0);
  env->SetBooleanField(font.get(), env->GetFieldID(cls.get(), "bold", "Z"), JNI_TRUE);
  env->SetShortField(font.get(), env->GetFieldID(cls.get(), "weight", "S"), 400);
  return font;
}

TEST_P(SetFont, ChangesTheControlsOwnFont) {
  const font_row &row = GetParam();
  {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    wizctl_spy_calls().font = row.font;
  }
  if (row.refused) refuse();
  local_ref<jobject> descriptor = row.descriptor(env_);
  // Stops here if building the descriptor raised; the exception would otherwise be taken for one
  // from setFont.
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  // Straight into the native: a descriptor of any class serves.
  Java_com_quillmere_signature_WizCtl_setFont(env_, object_.get(), descriptor.get());
  // Must come before the message is taken, because that clears the pending exception.
  EXPECT_EQ(pending_exception_class(env_), row.exception_class);
  EXPECT_EQ(env_->ExceptionCheck() ? take_exception_message(env_) : "", row.message);
  EXPECT_EQ(control_log(), row.log);
  EXPECT_EQ(font_log(), row.font_calls);
}

// The one call setFont makes on the control; everything after it goes to the font that was
// returned.
const std::vector<std::string> get_font = {"13 get_Font"};
// The JVM's own message for the first field the class lacks.
const char missing_field[] = "com.quillmere.testing.PartialFont.underline Z";

const font_row font_rows[] = {
    {"every field in order", [](JNIEnv *env) { return pad_font(env, u"Arial", 12.5, true, false, true, 700); },
     wizctl_calls::font_kind::ole, false, get_font,
     {"put_Name(\"Arial\")", "put_Size(125000)", "put_Bold(-1)", "put_Underline(0)", "put_Strikethrough(-1)", "put_Weight(700)"},
     "<no exception>", ""},
    {"a null name and a size out of the currency range",
     [](JNIEnv *env) { return pad_font(env, nullptr, 1e300, false, true, false, 400); }, wizctl_calls::font_kind::ole, false,
     get_font, {"put_Name(null)", "put_Bold(0)", "put_Underline(-1)", "put_Strikethrough(0)", "put_Weight(400)"},
     "<no exception>", ""},
    {"a null descriptor changes nothing", [](JNIEnv *) { return local_ref<jobject>(); }, wizctl_calls::font_kind::ole, false,
     {}, {}, "<no exception>", ""},
    {"a control without a font", [](JNIEnv *env) { return pad_font(env, u"Arial", 10, true, true, true, 700); },
     wizctl_calls::font_kind::none, false, get_font, {}, "<no exception>", ""},
    {"a font that is no OLE font", [](JNIEnv *env) { return pad_font(env, u"Arial", 10, true, true, true, 700); },
     wizctl_calls::font_kind::not_ole, false, get_font, {}, "<no exception>", ""},
    {"a refused font read is the COM error", [](JNIEnv *env) { return pad_font(env, u"Arial", 10, true, true, true, 700); },
     wizctl_calls::font_kind::ole, true, get_font, {}, "java.lang.Exception", refusal_message},
    {"missing fields: the found ones are applied, the first lookup error is raised", &partial_font,
     wizctl_calls::font_kind::ole, false, get_font, {"put_Name(\"Tahoma\")", "put_Size(80000)", "put_Bold(-1)", "put_Weight(400)"},
     "java.lang.NoSuchFieldError", missing_field},
    {"missing fields and a refused font read: the lookup error", &partial_font, wizctl_calls::font_kind::ole, true, get_font,
     {}, "java.lang.NoSuchFieldError", missing_field},
};
INSTANTIATE_TEST_SUITE_P(Rows, SetFont, ::testing::ValuesIn(font_rows), case_name<font_row>);

// The partial descriptor would cause a NoSuchFieldError if its fields were looked up. Getting the
// closed message instead shows that the handle is checked first.
TEST_F(WizCtlNatives, SetFontOnAClosedControlRaisesBeforeReadingTheDescriptor) {
  const jlong handle = handle_of(env_, object_.get());
  set_handle(env_, object_.get(), 0);
  local_ref<jobject> font = partial_font(env_);
  Java_com_quillmere_signature_WizCtl_setFont(env_, object_.get(), font.get());
  EXPECT_EQ(take_exception_message(env_), closed_message);
  set_handle(env_, object_.get(), handle);
  EXPECT_EQ(font_log(), std::vector<std::string>{});
}

// The trace of this thread while the natives run: each record reduced to its
// kind and function, a return value with its text.
class WizCtlTraces : public WizCtlNatives {
 protected:
  // Tracing starts before the object is built, so the constructor's records land in the trace too;
  // records() skips them by starting at a given function.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(trace_.start("wizctl-traces.log"));
    WizCtlNatives::SetUp();
  }
  // The reverse of SetUp: the object goes first, while the trace is still running.
  void TearDown() override {
    WizCtlNatives::TearDown();
    trace_.stop();
  }
  // This thread's records of vkj_wizctl.cpp from the first of `first` on.
  std::vector<std::string> records(const std::string &first) {
    // Captures the kind, the function and the text after the dashes, for records whose source is
    // vkj_wizctl.cpp. Entry records lose their text below, while a return record keeps it, as in
    // "RET: ..._padWidth 640".
    static const std::regex record(R"(^\s*(=>|RET:)\[[^\]]*vkj_wizctl\.cpp@\s*\d+\] (\w+)\(\) -- (.*)$)");
    std::vector<std::string> seen;
    for (const std::string &body : trace_.lines()) {
      std::smatch m;
      // An exit record is a bare "<=" without file or function, so it cannot match the pattern. It
      // is recognised by its trimmed text and counted only once collecting has begun.
      const size_t text = body.find_first_not_of(' ');
      if (std::regex_match(body, m, record)) {
        // Skips matching records until the wanted function appears; after the first hit, seen is
        // no longer empty and the name is not compared again.
        if (seen.empty() && m[2].str() != first) continue;
        seen.push_back(m[1].str() + " " + m[2].str() + (m[1] == "RET:" ? " " + m[3].str() : ""));
      } else if (!seen.empty() && text != std::string::npos && body.substr(text) == "<=") {
        seen.push_back("<=");
      }
    }
    return seen;
  }

  thread_trace trace_;
};

// Calls the natives in a fixed order through Java and compares the whole sequence of records. The
// values returned to Java are ignored here, as the trace is what counts.
TEST_F(WizCtlTraces, EveryNativeButPaintWritesEntryAndExitAndTheReadsTheirResult) {
  spy::answer([](wizctl_calls &c) {
    c.width = 640;
    c.height = 480;
    c.zoom = 1.5f;
    c.flag = -1;
  });
  // Trace records carry the name of the exported function, so the read of zoom appears as zoom__.
  const std::string p = "Java_com_quillmere_signature_WizCtl_";
  const auto fine = [&] { return !env_->ExceptionCheck(); };
  for (const char *name : {"padWidth", "padHeight"}) {
    env_->CallIntMethod(object_.get(), method_of(env_, object_.get(), name, "()I"));
    ASSERT_TRUE(fine()) << take_exception_message(env_);
  }
  env_->CallFloatMethod(object_.get(), method_of(env_, object_.get(), "zoom", "()F"));
  ASSERT_TRUE(fine()) << take_exception_message(env_);
  for (const char *name : {"inkingPad", "padConnect"}) {
    env_->CallBooleanMethod(object_.get(), method_of(env_, object_.get(), name, "()Z"));
    ASSERT_TRUE(fine()) << take_exception_message(env_);
  }
  for (const char *name : {"paint", "display", "padDisconnect"}) {
    call_void(object_.get(), name);
    ASSERT_TRUE(fine()) << take_exception_message(env_);
  }
  set_handle(env_, object_.get(), 0);
  call_void(object_.get(), "display");  // closed: the exit record still comes
  EXPECT_EQ(take_exception_message(env_), closed_message);

  // Follows the order of the calls above. paint ran between padConnect and display but has no
  // entry. The flag -1 is traced as 1, the converted jboolean. The void natives have no RET
  // record, and the last display has both entry and exit although it raised.
  const std::vector<std::string> expected = {
      "=> " + p + "padWidth", "RET: " + p + "padWidth 640", "<=",
      "=> " + p + "padHeight", "RET: " + p + "padHeight 480", "<=",
      "=> " + p + "zoom__", "RET: " + p + "zoom__ 1.5", "<=",
      "=> " + p + "inkingPad", "RET: " + p + "inkingPad 1", "<=",
      "=> " + p + "padConnect", "RET: " + p + "padConnect 1", "<=",
      "=> " + p + "display", "<=",
      "=> " + p + "padDisconnect", "<=",
      "=> " + p + "display", "<=",
  };
  // Starting at padWidth, the first native called in the body, leaves out the records from the
  // fixture's construction.
  EXPECT_EQ(records(p + "padWidth"), expected);
}

}  // namespace
