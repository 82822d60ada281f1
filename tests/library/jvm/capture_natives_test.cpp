// The natives of DynamicCapture against a spy capture object and a spy
// control: the VARIANTs every entry point hands the capture (texts as
// VT_BSTR, null ones with null BSTRs; hash and key as VT_DISPATCH, null ones
// with null pointers), closed arguments refused before anything is called,
// and the six-argument function's "hWnd": read and saved, lent as VT_UI8
// for the capture when the component has a window, put back with its own
// type, and with no window the bridge's one exception pending, the capture
// not run and the value still put back. The six-argument function is called
// through its export: the VM binds both Java overloads to the short name.
// The cases with a real window run on an Xvfb display of their own; every
// other case makes AWT headless before it starts (each case is a process of
// its own).
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "jvm/capture_spies.h"
#include "quillmere/jni/peer.h"
#include "support/case_names.h"
#include "support/jvm.h"
#include "support/variant_copy.h"
#include "support/x_display.h"

using namespace quillmere::jni;
using namespace qmvk_test;
using namespace QmSigCOMLib;

extern "C" {
// The short JNI name carries no argument types; the parameters declared here are those of the
// five-argument overload.
JNIEXPORT jint JNICALL Java_com_quillmere_signature_DynamicCapture_capture(JNIEnv *, jobject, jobject, jstring, jstring,
                                                                           jobject, jobject);
// The long names append the argument types after a double underscore, with _ standing for a slash
// and _2 for a semicolon, which is how JNI keeps overloads apart.
JNIEXPORT jint JNICALL
Java_com_quillmere_signature_DynamicCapture_capture__Lcom_quillmere_signature_SigCtl_2Ljava_lang_String_2Ljava_lang_String_2Lcom_quillmere_signature_Hash_2Lcom_quillmere_signature_Key_2(
    JNIEnv *, jobject, jobject, jstring, jstring, jobject, jobject);
JNIEXPORT jint JNICALL
Java_com_quillmere_signature_DynamicCapture_capture__Lcom_quillmere_signature_SigCtl_2Ljava_lang_String_2Ljava_lang_String_2Lcom_quillmere_signature_Hash_2Lcom_quillmere_signature_Key_2Ljava_lang_Object_2(
    JNIEnv *, jobject, jobject, jstring, jstring, jobject, jobject, jobject);
}

namespace {

const char closed_message[] = "std::exception - Attempt to use closed object";
const char no_window_message[] = "JAWT_DrawingSurface.Lock failed";
// Nonzero, so that a status passed on from the spy differs from the 0 expected when the capture
// did not succeed.
constexpr LONG answered_status = 7;

const auto capture_five = &Java_com_quillmere_signature_DynamicCapture_capture__Lcom_quillmere_signature_SigCtl_2Ljava_lang_String_2Ljava_lang_String_2Lcom_quillmere_signature_Hash_2Lcom_quillmere_signature_Key_2;
const auto capture_six = &Java_com_quillmere_signature_DynamicCapture_capture__Lcom_quillmere_signature_SigCtl_2Ljava_lang_String_2Ljava_lang_String_2Lcom_quillmere_signature_Hash_2Lcom_quillmere_signature_Key_2Ljava_lang_Object_2;

// Sets a Java system property in the running VM. AWT looks at java.awt.headless once and remembers
// the answer, so a case must call this before it uses AWT.
void set_system_property(JNIEnv *env, const char *key, const char *value) {
  local_ref<jclass> system(env, env->FindClass("java/lang/System"));
  jmethodID set = env->GetStaticMethodID(system.get(), "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
  local_ref<jstring> k(env, env->NewStringUTF(key));
  local_ref<jstring> v(env, env->NewStringUTF(value));
  local_ref<jobject> previous(env, env->CallStaticObjectMethod(system.get(), set, k.get(), v.get()));
  env->ExceptionCheck();
}

// Tells a null BSTR from an empty one, which SysStringLen alone cannot since it gives 0 for both:
// nullopt requires the null pointer, while an empty text requires a real BSTR of length 0. The
// length comes from the BSTR and not from a terminator, so an embedded null unit would be compared
// too.
bool is_text(const VARIANT &v, const std::optional<std::u16string> &text) {
  if (V_VT(&v) != VT_BSTR) return false;
  if (!text) return V_BSTR(&v) == nullptr;
  return V_BSTR(&v) && std::u16string(reinterpret_cast<const char16_t *>(V_BSTR(&v)), SysStringLen(V_BSTR(&v))) == *text;
}

// A VT_DISPATCH of a peer answering `iid`, or of a null pointer.
bool is_object(const VARIANT &v, const IID *iid) {
  if (V_VT(&v) != VT_DISPATCH) return false;
  if (!iid) return V_DISPATCH(&v) == nullptr;
  com_ptr<IUnknown> answer;
  // A non-null pointer is not enough: asking for IID_IHash or IID_IKey checks that the object in
  // that place is of the expected kind.
  return V_DISPATCH(&v) && SUCCEEDED(V_DISPATCH(&v)->QueryInterface(*iid, answer.put_void()));
}

// Compares the tag before the value, so the same number held under another type, such as VT_UI8,
// does not match.
bool is_i4(const VARIANT &v, LONG value) { return V_VT(&v) == VT_I4 && V_I4(&v) == value; }

// Holds one peer for each object argument. The capture and the control are allocated and bound to
// spies, while the hash and the key are made by their own constructors and closed again at the
// end. Both spies report into one shared record, which is reset before and after a case so that
// nothing carries over.
class CaptureNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jni();
    capture_spy_record().reset();
    capture_spy_record().status = answered_status;
    capture_ = allocate(env_, "com/quillmere/signature/DynamicCapture");
    control_ = allocate(env_, "com/quillmere/signature/SigCtl");
    ASSERT_TRUE(capture_ && control_) << take_exception_message(env_);
    capture_spy_.emplace(env_, capture_.get(), spied::capture);
    control_spy_.emplace(env_, control_.get(), spied::control);
    hash_ = new_object(env_, "com/quillmere/signature/Hash", "()V");
    key_ = new_object(env_, "com/quillmere/signature/Key", "()V");
    ASSERT_TRUE(hash_ && key_) << take_exception_message(env_);
  }
  void TearDown() override {
    for (jobject peer : {hash_.get(), key_.get()}) {
      // googletest runs TearDown even after a fatal failure in SetUp, so a peer may be null. In
      // the closed-argument cases the handle of the hash or the key is already 0 here, and close
      // must still leave no exception.
      if (peer) env_->CallVoidMethod(peer, method_of(env_, peer, "close", "()V"));
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    capture_spy_.reset();
    control_spy_.reset();
    capture_spy_record().reset();
  }
  // Sets what the control holds as "hWnd" before a call. Clearing first frees a BSTR or object
  // held there and leaves VT_EMPTY, so `put` has to write both the tag and the value, and one that
  // does nothing leaves the property empty.
  void hold_window(const std::function<void(VARIANT *)> &put) {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    VariantClear(&capture_spy_record().window);
    put(&capture_spy_record().window);
  }
  // The five arguments after the receiver, with these texts.
  struct arguments {
    // These three are borrowed from the fixture, whereas the strings below are owned by the
    // struct. A temporary from defaults() can be passed straight to six(), since it lives until
    // the full expression ends, after the native call has returned.
    jobject control, hash, key;
    local_ref<jstring> who, why;
  };
  arguments defaults() {
    return {control_.get(), hash_.get(), key_.get(), local_ref<jstring>(env_, env_->NewStringUTF("Ada")),
            local_ref<jstring>(env_, env_->NewStringUTF("contract"))};
  }
  jint six(const arguments &a, jobject component) {
    return capture_six(env_, capture_.get(), a.control, a.who.get(), a.why.get(), a.hash, a.key, component);
  }
  // Takes the recorded calls out under the lock so that the checks can run without it. A plain
  // copy of a VARIANT would share its BSTR or interface pointer with the record, hence copy_of for
  // each one. The caller clears the copies with VariantClear.
  std::vector<capture_call> captures() {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    std::vector<capture_call> copies;
    for (const capture_call &c : capture_spy_record().captures) {
      capture_call copy;
      copy.control = c.control;
      copy.number = c.number;
      copy.who = copy_of(c.who);
      copy.why = copy_of(c.why);
      copy.hash = copy_of(c.hash);
      copy.key = copy_of(c.key);
      copy.window = copy_of(c.window);
      copies.push_back(copy);
    }
    return copies;
  }
  // The values written to "hWnd", copied in the same way and also cleared by the caller. When a
  // window was lent it is the first entry, and the saved value put back is the second.
  std::vector<VARIANT> window_sets() {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    std::vector<VARIANT> copies;
    for (const VARIANT &v : capture_spy_record().window_sets) copies.push_back(copy_of(v));
    return copies;
  }

  JNIEnv *env_ = nullptr;
  local_ref<jobject> capture_, control_, hash_, key_;
  // Bound in SetUp once the peers exist, and released in TearDown while the references above still
  // hold those peers.
  std::optional<bound_capture_spy> capture_spy_, control_spy_;
};

// The ways in: the Java method (bound to the short name), each export.
struct entry_point {
  const char *name;
  // True for the six-argument function, which looks at "hWnd" even when it gets no component.
  bool reads_window;
  std::function<jint(JNIEnv *, jobject, jobject, jstring, jstring, jobject, jobject)> call;
};

// The first row goes through the VM's method lookup and native binding, while the others call the
// exported functions directly. All four share one argument list, so the six-argument export is
// wrapped to supply the null component.
const entry_point entry_points[] = {
    {"Java method", false,
     [](JNIEnv *env, jobject self, jobject control, jstring who, jstring why, jobject hash, jobject key) {
       jmethodID m = method_of(env, self, "capture",
                               "(Lcom/quillmere/signature/SigCtl;Ljava/lang/String;Ljava/lang/String;"
                               "Lcom/quillmere/signature/Hash;Lcom/quillmere/signature/Key;)I");
       return env->CallIntMethod(self, m, control, who, why, hash, key);
     }},
    {"short export", false, &Java_com_quillmere_signature_DynamicCapture_capture},
    {"five argument export", false, capture_five},
    {"six argument export without a component", true,
     [](JNIEnv *env, jobject self, jobject control, jstring who, jstring why, jobject hash, jobject key) {
       // With a null component there is no window to lend, so the capture is expected to run just
       // as it does for the five-argument function.
       return capture_six(env, self, control, who, why, hash, key, nullptr);
     }},
};

// The capture's arguments: which are null, and what the capture receives.
struct arguments_row {
  const char *name;
  std::optional<std::u16string> who, why;  // nullopt: a null String
  // False passes a null reference in place of the fixture's peer.
  bool hash, key, control;
};

// The pen character lies outside the basic plane and takes two UTF-16 units, so "contract " and
// the pen make 9 + 2 = 11 units, and a conversion that lost a surrogate would show. Null and empty
// texts have separate rows because they must arrive as different BSTRs.
const arguments_row arguments_rows[] = {
    {"texts hash key and control", u"Ada", u"contract \U0001F58B", true, true, true},
    {"null texts are null BSTRs", std::nullopt, std::nullopt, true, true, true},
    {"empty texts are empty BSTRs", u"", u"", true, true, true},
    {"null hash and key are null dispatch pointers", u"Ada", u"why", false, false, true},
    {"null control is a null pointer", u"Ada", u"why", true, true, false},
};

// googletest finds these overloads by argument-dependent lookup and shows the row's name in its
// messages instead of the bytes of the struct.
void PrintTo(const entry_point &e, std::ostream *out) { *out << e.name; }
void PrintTo(const arguments_row &r, std::ostream *out) { *out << r.name; }

using arguments_case = std::tuple<entry_point, arguments_row>;

class CaptureArguments : public CaptureNatives, public ::testing::WithParamInterface<arguments_case> {
 protected:
  void SetUp() override {
    CaptureNatives::SetUp();
    // The base SetUp only makes the peers; the entry points run in the test body, by which time
    // the property is in place.
    set_system_property(env_, "java.awt.headless", "true");
  }
};

TEST_P(CaptureArguments, ReachTheCaptureAsTypedVariants) {
  const auto &[entry, row] = GetParam();
  // NewString takes UTF-16 units with a length, so an empty text becomes an empty Java string and
  // only nullopt becomes null. NewStringUTF would expect modified UTF-8, in which the pen
  // character is encoded differently from ordinary UTF-8.
  auto text = [&](const std::optional<std::u16string> &t) {
    return local_ref<jstring>(env_, t ? env_->NewString(reinterpret_cast<const jchar *>(t->data()), static_cast<jsize>(t->size()))
                                      : nullptr);
  };
  local_ref<jstring> who = text(row.who), why = text(row.why);
  const jint status = entry.call(env_, capture_.get(), row.control ? control_.get() : nullptr, who.get(), why.get(),
                                 row.hash ? hash_.get() : nullptr, row.key ? key_.get() : nullptr);
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_EQ(status, answered_status);
  std::vector<capture_call> calls = captures();
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(calls.size(), 1u);
  const capture_call &c = calls[0];
  EXPECT_EQ(c.control, row.control);
  EXPECT_TRUE(is_text(c.who, row.who));
  EXPECT_TRUE(is_text(c.why, row.why));
  EXPECT_TRUE(is_object(c.hash, row.hash ? &IID_IHash : nullptr));
  EXPECT_TRUE(is_object(c.key, row.key ? &IID_IKey : nullptr));
  for (capture_call &call : calls)
    for (VARIANT *v : {&call.who, &call.why, &call.hash, &call.key, &call.window}) VariantClear(v);
  std::lock_guard<std::mutex> guard(capture_spy_record().lock);
  // The && binds tighter than the ?:, so one read is expected only for the six-argument export
  // with a control; without a control there is nothing to read from.
  EXPECT_EQ(capture_spy_record().window_reads, row.control && entry.reads_window ? 1 : 0);
  // No row here gives "hWnd" a value, so even the entry that reads it has nothing to put back.
  EXPECT_TRUE(capture_spy_record().window_sets.empty());
}

// googletest allows only ASCII letters, digits and underscores in these names and requires them to
// be unique, so everything else becomes an underscore: "short export" with "null texts are null
// BSTRs" gives short_export_null_texts_are_null_BSTRs. The cast is there because std::isalnum is
// undefined for negative values other than EOF.
std::string entry_and_row(const ::testing::TestParamInfo<arguments_case> &info) {
  std::string name = std::string(std::get<0>(info.param).name) + " " + std::get<1>(info.param).name;
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// Pairs every entry point with every row, 4 x 5 = 20 cases; a new row in either table is picked up
// without further change.
std::vector<arguments_case> arguments_cases() {
  std::vector<arguments_case> cases;
  for (const entry_point &e : entry_points)
    for (const arguments_row &r : arguments_rows) cases.emplace_back(e, r);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, CaptureArguments, ::testing::ValuesIn(arguments_cases()), entry_and_row);

// A closed argument: refused before the capture is called.
struct closed_row {
  const char *name;
  // An index into the objects array of the test below, so the two orders must agree.
  int which;  // 0 receiver, 1 control, 2 hash, 3 key
};

void PrintTo(const closed_row &r, std::ostream *out) { *out << r.name; }

class ClosedArgument : public CaptureNatives, public ::testing::WithParamInterface<closed_row> {};

TEST_P(ClosedArgument, IsRefusedWithNothingCalled) {
  const jobject objects[] = {capture_.get(), control_.get(), hash_.get(), key_.get()};
  // A handle of 0 is what marks a peer as closed. It is cleared only now, after SetUp has bound
  // the spies to open peers.
  set_handle(env_, objects[GetParam().which], 0);
  arguments a = defaults();
  const jint status = capture_five(env_, capture_.get(), a.control, a.who.get(), a.why.get(), a.hash, a.key);
  EXPECT_EQ(take_exception_message(env_), closed_message);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(captures().empty());
}

const closed_row closed_rows[] = {{"receiver", 0}, {"control", 1}, {"hash", 2}, {"key", 3}};
INSTANTIATE_TEST_SUITE_P(Rows, ClosedArgument, ::testing::ValuesIn(closed_rows), case_name<closed_row>);

TEST_F(CaptureNatives, ARefusalOfTheCaptureIsRaisedWithItsDescriptionAndStatusZero) {
  {
    // The block releases the lock before the native call, during which the spies use the same
    // record; a std::mutex must not be locked again by the thread that holds it.
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    capture_spy_record().failure = E_INVALIDARG;
    capture_spy_record().failure_description = u"no pad";
  }
  arguments a = defaults();
  EXPECT_EQ(capture_five(env_, capture_.get(), a.control, a.who.get(), a.why.get(), a.hash, a.key), 0);
  // The message is made of the HRESULT in hex, the system's text for it and, after a line break,
  // the description the spy supplied.
  EXPECT_EQ(take_exception_message(env_), "COM error: [0x80070057] The parameter is incorrect.\r\nno pad");
}

// The six-argument function without a window to lend (a headless VM): what
// the control holds, the component, and what becomes of "hWnd".
struct no_window_row {
  const char *name;
  std::function<void(VARIANT *)> held;  // "hWnd" before the call
  // S_OK lets the read of "hWnd" succeed; a failure code makes the spy refuse it.
  HRESULT read_failure;
  bool component;
  bool control;
  // Also decides the expected status: the spy's 7 when it ran, otherwise 0.
  bool captured;                // the capture ran
  const char *message;          // null: none
  // A predicate and not just a count, because the type and content of the value put back matter as
  // well.
  std::function<bool(const std::vector<VARIANT> &)> sets;  // the values set to "hWnd"
};

void PrintTo(const no_window_row &r, std::ostream *out) { *out << r.name; }

class SixArgumentsWithoutWindow : public CaptureNatives, public ::testing::WithParamInterface<no_window_row> {
 protected:
  void SetUp() override {
    CaptureNatives::SetUp();
    // A Canvas, unlike a Frame, can be constructed in a headless VM but gets no window there,
    // which is what makes the bridge fail in the last row.
    set_system_property(env_, "java.awt.headless", "true");
  }
};

TEST_P(SixArgumentsWithoutWindow, LeavesHwndAsItWasAndRunsTheCaptureUnlessTheBridgeFailed) {
  const no_window_row &row = GetParam();
  hold_window(row.held);
  capture_spy_record().window_read_failure = row.read_failure;
  local_ref<jobject> component;
  if (row.component) {
    component = new_object(env_, "java/awt/Canvas", "()V");
    ASSERT_TRUE(component) << take_exception_message(env_);
  }
  arguments a = defaults();
  if (!row.control) a.control = nullptr;
  const jint status = six(a, component.get());
  if (row.message) {
    // Taking the message also clears the exception, so TearDown can call close on the peers.
    EXPECT_EQ(take_exception_message(env_), row.message);
  } else {
    EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  EXPECT_EQ(status, row.captured ? answered_status : 0);
  std::vector<capture_call> calls = captures();
  EXPECT_EQ(calls.size(), row.captured ? 1u : 0u);
  std::vector<VARIANT> sets = window_sets();
  // Checked before the loop below, since VariantClear frees the BSTR that the last row compares.
  EXPECT_TRUE(row.sets(sets));
  for (VARIANT &v : sets) VariantClear(&v);
  for (capture_call &call : calls)
    for (VARIANT *v : {&call.who, &call.why, &call.hash, &call.key, &call.window}) VariantClear(v);
}

auto no_sets = [](const std::vector<VARIANT> &s) { return s.empty(); };

// Four rows pass a component or none and still expect the capture to run: with a null component
// the held value is simply written back, and with an empty, unreadable or unreachable "hWnd" the
// windowless canvas causes no exception. Only the last row holds a readable value and has a canvas
// too, so it meets the bridge's failure. It holds a BSTR where the others use VT_I4, to show that
// the type survives the restore.
const no_window_row no_window_rows[] = {
    {"null component puts the value back", [](VARIANT *v) { V_VT(v) = VT_I4; V_I4(v) = 5; }, S_OK, false, true, true, nullptr,
     [](const std::vector<VARIANT> &s) { return s.size() == 1 && is_i4(s[0], 5); }},
    {"empty hWnd never asks the bridge", [](VARIANT *) {}, S_OK, true, true, true, nullptr, no_sets},
    {"unreadable hWnd counts as empty", [](VARIANT *v) { V_VT(v) = VT_I4; V_I4(v) = 5; }, E_FAIL, true, true, true, nullptr,
     no_sets},
    {"null control reads nothing", [](VARIANT *v) { V_VT(v) = VT_I4; V_I4(v) = 5; }, S_OK, true, false, true, nullptr, no_sets},
    {"no window leaves the bridges exception and puts the value back with its type",
     [](VARIANT *v) { V_VT(v) = VT_BSTR; V_BSTR(v) = SysAllocString(OLESTR("before")); }, S_OK, true, true, false,
     no_window_message,
     [](const std::vector<VARIANT> &s) { return s.size() == 1 && is_text(s[0], u"before"); }},
};
INSTANTIATE_TEST_SUITE_P(Rows, SixArgumentsWithoutWindow, ::testing::ValuesIn(no_window_rows), case_name<no_window_row>);

TEST_F(CaptureNatives, AFailedRestoreIsRaisedAndTheCapturesStatusStillReturned) {
  hold_window([](VARIANT *v) { V_VT(v) = VT_I4; V_I4(v) = 5; });
  {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    // The null component means no window is written first, so the only write to "hWnd" is the
    // restore, and this refusal meets it.
    capture_spy_record().window_set_answers.push_back(E_INVALIDARG);
    capture_spy_record().failure_description = u"hWnd stays";
  }
  // The capture had already finished when the restore failed, so its status comes back although an
  // exception is pending.
  EXPECT_EQ(six(defaults(), nullptr), answered_status);
  EXPECT_EQ(take_exception_message(env_), "COM error: [0x80070057] The parameter is incorrect.\r\nhWnd stays");
}

TEST_F(CaptureNatives, AFailedRestoreLeavesTheCapturesOwnExceptionInPlace) {
  hold_window([](VARIANT *v) { V_VT(v) = VT_I4; V_I4(v) = 5; });
  {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    // The restore fails with E_FAIL and the capture with E_INVALIDARG, so the code 0x80070057 in
    // the final message shows which of the two exceptions was kept.
    capture_spy_record().window_set_answers.push_back(E_FAIL);
    capture_spy_record().failure = E_INVALIDARG;
    capture_spy_record().failure_description = u"no pad";
  }
  EXPECT_EQ(six(defaults(), nullptr), 0);
  EXPECT_EQ(take_exception_message(env_), "COM error: [0x80070057] The parameter is incorrect.\r\nno pad");
}

// The AWT peer's X window of a component (its drawing surface's drawable).
UINT64 peer_window(JNIEnv *env, jobject component) {
  local_ref<jclass> cls(env, env->FindClass("java/awt/Component"));
  // JNI reads the field whatever its Java access is. GetFieldID gives null if the name or the type
  // does not match, and the lookup then ends in the 0 that the caller rejects.
  jfieldID peer_field = env->GetFieldID(cls.get(), "peer", "Ljava/awt/peer/ComponentPeer;");
  local_ref<jobject> peer(env, peer_field ? env->GetObjectField(component, peer_field) : nullptr);
  // A component has no peer until it is made displayable, so addNotify must have run on its frame.
  if (!peer) return 0;
  jmethodID get_window = method_of(env, peer.get(), "getWindow", "()J");
  const jlong window = get_window ? env->CallLongMethod(peer.get(), get_window) : 0;
  env->ExceptionCheck();
  return static_cast<UINT64>(window);
}

// The six-argument function with a canvas that has a window.
struct window_row {
  const char *name;
  // Closes only the capture peer; the control stays open, so "hWnd" can still be read and written.
  bool closed_receiver;
  // Makes the spy refuse the first write to "hWnd", which here is the lent window.
  bool set_refused;
  bool captured;
  const char *message;
  size_t sets;  // the window, then the saved value back
};

void PrintTo(const window_row &r, std::ostream *out) { *out << r.name; }

class SixArgumentsWithWindow : public CaptureNatives, public ::testing::WithParamInterface<window_row> {
 protected:
  void SetUp() override {
    // AWT needs a reachable display as soon as it opens a window, so the virtual one is started
    // before anything else, and the headless property is not set here.
    ASSERT_TRUE(display_.started()) << display_.error();
    CaptureNatives::SetUp();
  }
  virtual_display display_;
};

TEST_P(SixArgumentsWithWindow, LendsTheWindowAsUi8ForTheCaptureAndPutsTheValueBack) {
  const window_row &row = GetParam();
  local_ref<jobject> frame = new_object(env_, "java/awt/Frame", "()V");
  local_ref<jobject> canvas = new_object(env_, "java/awt/Canvas", "()V");
  ASSERT_TRUE(frame && canvas) << take_exception_message(env_);
  local_ref<jobject> added(env_, env_->CallObjectMethod(frame.get(), method_of(env_, frame.get(), "add", "(Ljava/awt/Component;)Ljava/awt/Component;"),
                                                        canvas.get()));
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  // addNotify creates the native windows of the frame and of the canvas inside it without showing
  // them, which is enough for the canvas to have an X window.
  env_->CallVoidMethod(frame.get(), method_of(env_, frame.get(), "addNotify", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  const UINT64 window = peer_window(env_, canvas.get());
  // The expected value is read independently of the natives under test; a 0 would make the later
  // comparisons meaningless.
  ASSERT_NE(window, 0u);

  // Held as VT_I4, so the lent VT_UI8 and the restored value differ in type as well as in number.
  hold_window([](VARIANT *v) { V_VT(v) = VT_I4; V_I4(v) = 5; });
  if (row.set_refused) {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    // With a real window the first write lends it, so the refusal comes before the capture. In the
    // failed-restore cases above, the same setting met the restore instead.
    capture_spy_record().window_set_answers.push_back(E_INVALIDARG);
    capture_spy_record().failure_description = u"no such window";
  }
  if (row.closed_receiver) set_handle(env_, capture_.get(), 0);
  const jint status = six(defaults(), canvas.get());
  if (row.message) {
    EXPECT_EQ(take_exception_message(env_), row.message);
  } else {
    EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  EXPECT_EQ(status, row.captured ? answered_status : 0);

  std::vector<capture_call> calls = captures();
  ASSERT_EQ(calls.size(), row.captured ? 1u : 0u);
  if (row.captured) {
    // This is the window noted with the capture call itself, which shows that it was in place
    // while the capture ran and not merely written at some point.
    EXPECT_EQ(V_VT(&calls[0].window), VT_UI8);
    EXPECT_EQ(V_UI8(&calls[0].window), window);
  }
  std::vector<VARIANT> sets = window_sets();
  // Fatal, because the first element is read next; all rows expect at least one write, even when
  // that write is refused.
  ASSERT_EQ(sets.size(), row.sets);
  EXPECT_EQ(V_VT(&sets[0]), VT_UI8);
  EXPECT_EQ(V_UI8(&sets[0]), window);
  if (row.sets == 2) {
    EXPECT_TRUE(is_i4(sets[1], 5));
  }
  {
    std::lock_guard<std::mutex> guard(capture_spy_record().lock);
    // The control must end up holding 5 in all three rows, either because it was put back or
    // because the refused write never replaced it.
    EXPECT_TRUE(is_i4(capture_spy_record().window, 5));
  }
  for (VARIANT &v : sets) VariantClear(&v);
  for (capture_call &call : calls)
    for (VARIANT *v : {&call.who, &call.why, &call.hash, &call.key, &call.window}) VariantClear(v);
  // Disposing of the frame destroys its windows while the virtual display, a member of the
  // fixture, is still running.
  env_->CallVoidMethod(frame.get(), method_of(env_, frame.get(), "dispose", "()V"));
  EXPECT_FALSE(env_->ExceptionCheck());
}

// The closed receiver is noticed only after the window has been lent, hence two writes and no
// capture. A refused window leaves the old value in place, so one write is expected and no restore
// follows.
const window_row window_rows[] = {
    {"open receiver", false, false, true, nullptr, 2},
    {"closed receiver still lends and puts back", true, false, false, closed_message, 2},
    {"a refused window skips the capture and puts nothing back", false, true, false,
     "COM error: [0x80070057] The parameter is incorrect.\r\nno such window", 1},
};
INSTANTIATE_TEST_SUITE_P(Rows, SixArgumentsWithWindow, ::testing::ValuesIn(window_rows), case_name<window_row>);

}  // namespace
