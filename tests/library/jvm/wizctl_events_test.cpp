// The road of a pad event and the threads waiting for it: the sink answers
// Invoke only for the pad event (each other flag, member and argument count
// refused), converts its values for onPadEvent, drops events of a collected
// WizCtl, keeps native failures and Java exceptions inside; processEvents
// returns on the handler's false, on endProcessEvents or close from any
// thread (every waiter), on interruption, and raises a failed wait.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "jvm/call_outcome.h"
#include "jvm/pad_handler.h"
#include "jvm/wizctl_spy.h"
#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/local_ref.h"
#include "quillmere/jni/sta_thread.h"
#include "quillmere/jni/wizctl_events.h"
#include "support/apartment.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;
using namespace QmWizCOMLib;
using namespace std::chrono_literals;

namespace {

const char wizctl_class[] = "com/quillmere/signature/WizCtl";

// Gives a copy made under the lock, since onPadEvent adds its lines from the apartment thread.
std::vector<std::string> events_seen() {
  std::lock_guard<std::mutex> guard(pad_handler_calls().lock);
  return pad_handler_calls().seen;
}
// The body is run on the apartment thread, not on the thread that sets it. What it captures by
// reference must live until the last event is handled.
void set_body(pad_handler_body body) {
  std::lock_guard<std::mutex> guard(pad_handler_calls().lock);
  pad_handler_calls().body = std::move(body);
}
// A timeout of 0 asks for the state without waiting, so this can be used to show that nothing was
// signalled.
bool wizard_event_set() { return WaitForSingleObject(wizctl_spy_event(), 0) == WAIT_OBJECT_0; }

// Goes through put_wizctl_spy_in_place on every call, before the thread is handed out, so a test
// can't reach the apartment without the spy.
STAThread &apartment() {
  put_wizctl_spy_in_place();
  return *STAThread::instance(java_vm());
}

// These makers return VARIANTs that own what they hold. The tests pass them to Invoke, which
// leaves arguments to its caller, and free them with VariantClear afterwards.
VARIANT i4(LONG v) {
  VARIANT x;
  V_VT(&x) = VT_I4;
  V_I4(&x) = v;
  return x;
}
// A null `s` still gives VT_BSTR, with a null BSTR inside: the type is right and only the text is
// missing.
VARIANT bstr(const OLECHAR *s) {
  VARIANT x;
  V_VT(&x) = VT_BSTR;
  V_BSTR(&x) = s ? SysAllocString(s) : nullptr;
  return x;
}
// Takes a reference of its own, because VariantClear on a VT_DISPATCH releases one; without it,
// clearing the arguments would use up the caller's.
VARIANT dispatch(IWizCtl *spy) {
  VARIANT x;
  V_VT(&x) = VT_DISPATCH;
  V_DISPATCH(&x) = spy;
  spy->AddRef();
  return x;
}
VARIANT empty() {
  VARIANT x;
  VariantInit(&x);
  return x;
}

class WizCtlEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jni();
    // Called for its effect: the spy has to be registered before a derived fixture creates a
    // WizCtl.
    apartment();
    wizctl_spy_calls().reset();
    pad_handler_calls().reset();
    handler_ = new_pad_handler(env_);
    ASSERT_TRUE(handler_) << take_exception_message(env_);
  }
  void TearDown() override {
    wizctl_spy_calls().reset();
    pad_handler_calls().reset();
  }
  JNIEnv *env_ = nullptr;
  local_ref<jobject> handler_;
};

// A sink made by its factory on the apartment thread for a Java WizCtl
// (made without a peer) whose handler is the suite's, and a spy control as
// the sender; `body` runs there too.
class Sink : public WizCtlEvents {
 protected:
  void SetUp() override {
    WizCtlEvents::SetUp();
    local_ref<jobject> wizctl = allocate(env_, wizctl_class);
    set_event_handler(env_, wizctl.get(), handler_.get());
    // The local reference is valid on this thread only, while on_sink works on the apartment
    // thread. Once SetUp returns, this global one is the fixture's only strong reference, which
    // the test of a collected WizCtl relies on.
    wizctl_ = env_->NewGlobalRef(wizctl.get());
  }
  void TearDown() override {
    env_->DeleteGlobalRef(wizctl_);
    WizCtlEvents::TearDown();
  }
  // The tests read what `body` wrote as soon as this returns, so the run on the apartment thread
  // has to be complete by then. The raw pointers given to `body` are borrowed: a body that keeps
  // one must take its own reference.
  void on_sink(const std::function<void(JNIEnv *, IDispatch *, IWizCtl *)> &body) {
    run_on_apartment(apartment(), [&](JNIEnv *env) {
      // The sink gets only a weak reference, so it doesn't keep its WizCtl from being collected.
      weak_ref target(env, env->NewWeakGlobalRef(wizctl_));
      JNI_WizCtlEventsFactory factory(target);
      com_ptr<IUnknown> sink = com_ptr<IUnknown>::share(factory.create(env));
      com_ptr<IDispatch> as_dispatch;
      sink->QueryInterface(IID_IDispatch, as_dispatch.put_void());
      com_ptr<IWizCtl> spy = com_ptr<IWizCtl>::adopt(new_wizctl_spy());
      body(env, as_dispatch.get(), spy.get());
    });
  }
  jobject wizctl_ = nullptr;
};

// One Invoke: its member, flags and arguments (DISPPARAMS order), the
// answer and what reached onPadEvent.
struct invoke_row {
  const char *name;
  DISPID member;
  WORD flags;
  // Makes new arguments for each run, on the apartment thread, since every run clears them after
  // its Invoke. DISPPARAMS holds arguments last to first: the value, the id, then the sender.
  std::function<std::vector<VARIANT>(IWizCtl *)> args;
  HRESULT answer;
  std::vector<std::string> seen;
};

void PrintTo(const invoke_row &r, std::ostream *out) { *out << r.name; }

class SinkInvoke : public Sink, public ::testing::WithParamInterface<invoke_row> {};

TEST_P(SinkInvoke, DeliversOnlyThePadEvent) {
  const invoke_row &row = GetParam();
  // S_FALSE is the answer of no row, so an Invoke that never ran can't pass for one that did.
  HRESULT answer = S_FALSE;
  on_sink([&](JNIEnv *env, IDispatch *sink, IWizCtl *spy) {
    std::vector<VARIANT> args = row.args(spy);
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    answer = sink->Invoke(row.member, IID_NULL, 0, row.flags, &params, nullptr, nullptr, nullptr);
    for (VARIANT &v : args) VariantClear(&v);
    EXPECT_FALSE(env->ExceptionCheck());  // nothing is left on the apartment thread
  });
  EXPECT_EQ(answer, row.answer);
  EXPECT_EQ(events_seen(), row.seen);
  EXPECT_FALSE(wizard_event_set());  // the handler answered true, or was not called
}

// Builds the three arguments in DISPPARAMS order. The two makers are captured by value because the
// returned function lives on in the table after this call.
auto pad_args(std::function<VARIANT()> value, std::function<VARIANT()> id) {
  return [value, id](IWizCtl *spy) { return std::vector<VARIANT>{value(), id(), dispatch(spy)}; };
}

// Each refused row differs from a good event in one point. The flags must be DISPATCH_METHOD
// alone: combined with DISPATCH_PROPERTYGET (1 | 2 = 3) they are refused. A wrong flag, member or
// count answers DISP_E_MEMBERNOTFOUND, a sender or id of the wrong type DISP_E_TYPEMISMATCH.
const invoke_row invoke_rows[] = {
    {"VT_I4 5 arrives as Integer 5", 0, DISPATCH_METHOD, pad_args([] { return i4(5); }, [] { return bstr(OLESTR("id")); }),
     S_OK, {"\"id\" Integer 5"}},
    {"VT_EMPTY arrives as null", 0, DISPATCH_METHOD, pad_args(&empty, [] { return bstr(OLESTR("id")); }), S_OK, {"\"id\" null"}},
    {"a VT_BSTR value arrives as a String", 0, DISPATCH_METHOD,
     pad_args([] { return bstr(OLESTR("v")); }, [] { return bstr(OLESTR("id")); }), S_OK, {"\"id\" String \"v\""}},
    {"a null id arrives as a null String", 0, DISPATCH_METHOD, pad_args([] { return i4(5); }, [] { return bstr(nullptr); }),
     S_OK, {"null Integer 5"}},
    {"a VT_BOOL value is not delivered", 0, DISPATCH_METHOD,
     pad_args(
         [] {
           // A value of a type the event doesn't carry is treated unlike a wrong id or sender: the
           // event is dropped, but the control still gets S_OK.
           VARIANT v;
           V_VT(&v) = VT_BOOL;
           V_BOOL(&v) = VARIANT_TRUE;
           return v;
         },
         [] { return bstr(OLESTR("id")); }),
     S_OK, {}},
    {"method and property get", 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
     pad_args([] { return i4(5); }, [] { return bstr(OLESTR("id")); }), DISP_E_MEMBERNOTFOUND, {}},
    {"a property get", 0, DISPATCH_PROPERTYGET, pad_args([] { return i4(5); }, [] { return bstr(OLESTR("id")); }),
     DISP_E_MEMBERNOTFOUND, {}},
    {"another member", 1, DISPATCH_METHOD, pad_args([] { return i4(5); }, [] { return bstr(OLESTR("id")); }),
     DISP_E_MEMBERNOTFOUND, {}},
    {"two arguments", 0, DISPATCH_METHOD,
     [](IWizCtl *spy) { return std::vector<VARIANT>{bstr(OLESTR("id")), dispatch(spy)}; }, DISP_E_MEMBERNOTFOUND, {}},
    {"four arguments", 0, DISPATCH_METHOD,
     [](IWizCtl *spy) { return std::vector<VARIANT>{i4(1), i4(5), bstr(OLESTR("id")), dispatch(spy)}; }, DISP_E_MEMBERNOTFOUND,
     {}},
    {"a sender that is no VT_DISPATCH", 0, DISPATCH_METHOD,
     [](IWizCtl *) { return std::vector<VARIANT>{i4(5), bstr(OLESTR("id")), i4(0)}; }, DISP_E_TYPEMISMATCH, {}},
    {"an id that is no VT_BSTR", 0, DISPATCH_METHOD,
     [](IWizCtl *spy) { return std::vector<VARIANT>{i4(5), i4(7), dispatch(spy)}; }, DISP_E_TYPEMISMATCH, {}},
};
INSTANTIATE_TEST_SUITE_P(Rows, SinkInvoke, ::testing::ValuesIn(invoke_rows), case_name<invoke_row>);

TEST_F(Sink, AnswersItsInterfacesAndNoTypeInformation) {
  on_sink([&](JNIEnv *, IDispatch *sink, IWizCtl *) {
    // All three interfaces must give the same pointer, here the one the suite already holds as its
    // IDispatch.
    for (const IID *iid : {&IID_IUnknown, &IID_IDispatch, &DIID__IWizCtlEvents}) {
      void *out = nullptr;
      EXPECT_EQ(sink->QueryInterface(*iid, &out), S_OK);
      EXPECT_EQ(out, static_cast<void *>(sink));
      // Each answer added a reference: one more, one less.
      // (the suite holds two: the factory's object and its IDispatch)
      EXPECT_EQ(sink->AddRef(), 4u);
      EXPECT_EQ(sink->Release(), 3u);
      // Gives back the reference from QueryInterface. Without it the next pass would count 5 and 4
      // in place of 4 and 3.
      sink->Release();
    }
    // Starts as a pointer that is not null, to show that a refused QueryInterface clears it.
    void *out = &out;
    EXPECT_EQ(sink->QueryInterface(IID_IWizCtl, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    UINT count = 7;
    // The sink offers no type information and no names, so a caller has to know the event by its
    // member number, 0.
    EXPECT_EQ(sink->GetTypeInfoCount(&count), E_NOTIMPL);
    ITypeInfo *info = nullptr;
    EXPECT_EQ(sink->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(OLESTR("PadEvent"));
    EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), E_NOTIMPL);
  });
}

TEST_F(Sink, AFailureInsideTheEventIsItsAnswerAndNothingReachesJava) {
  {
    // The lock is held for this block only: the spy reads its record on the apartment thread while
    // this thread waits for on_sink, and a lock kept here would block both.
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    wizctl_spy_calls().property_failure = E_ACCESSDENIED;
  }
  HRESULT answer = S_OK;
  on_sink([&](JNIEnv *env, IDispatch *sink, IWizCtl *spy) {
    // A spy that was given no sink answers E_UNEXPECTED. This is checked at once, because `answer`
    // is used again for the sink's own Invoke.
    answer = fire_from(spy, 0, DISPATCH_METHOD, {});  // no sink given yet
    EXPECT_EQ(answer, E_UNEXPECTED);
    std::vector<VARIANT> args{i4(5), bstr(OLESTR("id")), dispatch(spy)};
    DISPPARAMS params{args.data(), nullptr, 3, 0};
    answer = sink->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    for (VARIANT &v : args) VariantClear(&v);
    EXPECT_FALSE(env->ExceptionCheck());
  });
  // The HRESULT of the sender's failing property comes back from Invoke unchanged, and the event
  // stops there.
  EXPECT_EQ(answer, E_ACCESSDENIED);
  EXPECT_EQ(events_seen(), std::vector<std::string>{});
}

TEST_F(Sink, AnEventOfACollectedWizCtlIsDropped) {
  com_ptr<IDispatch> kept;  // released on the apartment thread below
  com_ptr<IWizCtl> sender;
  on_sink([&](JNIEnv *, IDispatch *sink, IWizCtl *spy) {
    // The pointers are borrowed from on_sink, which releases its own when the body ends; these
    // references keep both objects alive for the second visit to the apartment.
    kept = com_ptr<IDispatch>::share(sink);
    sender = com_ptr<IWizCtl>::share(spy);
  });
  jweak watch = env_->NewWeakGlobalRef(wizctl_);
  env_->DeleteGlobalRef(wizctl_);
  // Set to null so that TearDown doesn't delete the same reference again.
  wizctl_ = nullptr;
  local_ref<jclass> system(env_, env_->FindClass("java/lang/System"));
  const jmethodID gc = env_->GetStaticMethodID(system.get(), "gc", "()V");
  // System.gc() is only a request, so it is repeated up to 100 times with 10 ms between, about a
  // second at most. The weak reference compares equal to null once the object is gone.
  for (int i = 0; i < 100 && !env_->IsSameObject(watch, nullptr); ++i) {
    env_->CallStaticVoidMethod(system.get(), gc);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(env_->IsSameObject(watch, nullptr)) << "the WizCtl was not collected";
  env_->DeleteWeakGlobalRef(watch);
  HRESULT answer = E_FAIL;
  run_on_apartment(apartment(), [&](JNIEnv *) {
    std::vector<VARIANT> args{i4(5), bstr(OLESTR("id")), dispatch(sender.get())};
    DISPPARAMS params{args.data(), nullptr, 3, 0};
    answer = kept->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    for (VARIANT &v : args) VariantClear(&v);
    // Both are released here, on the thread where they were made, and not when the test's locals
    // end on its own thread.
    kept.reset();
    sender.reset();
  });
  EXPECT_EQ(answer, S_OK);
  EXPECT_EQ(events_seen(), std::vector<std::string>{});
}

// A real WizCtl (its peer the spy) whose pad events go the whole road:
// fireClick from a Java thread, the spy's event on the apartment thread,
// the sink, onPadEvent.
class Pumping : public WizCtlEvents {
 protected:
  void SetUp() override {
    WizCtlEvents::SetUp();
    local_ref<jobject> made = new_object(env_, wizctl_class, "()V");
    ASSERT_TRUE(made) << take_exception_message(env_);
    set_event_handler(env_, made.get(), handler_.get());
    control_ = env_->NewGlobalRef(made.get());
  }
  // Also runs after a test that has closed its control, so a second close() must raise nothing.
  // The body is dropped first, as it may refer to locals of a test that is over.
  void TearDown() override {
    set_body(nullptr);
    if (control_) {
      call_on(env_, "close");
      EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
      env_->DeleteGlobalRef(control_);
    }
    WizCtlEvents::TearDown();
  }
  void call_on(JNIEnv *env, const char *name) { env->CallVoidMethod(control_, method_of(env, control_, name, "()V")); }
  // fireClick comes back only after the handler has run, so a test can read what the handler left
  // right after this call. The helper is named in full because the local `text` hides it.
  void click(const char16_t *id) {
    local_ref<jstring> text(env_, static_cast<jstring>(qmvk_test::text(env_, id).l));
    env_->CallVoidMethod(control_, method_of(env_, control_, "fireClick", "(Ljava/lang/String;)V"), text.get());
    EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  }
  std::vector<HRESULT> invoke_results() {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    return wizctl_spy_calls().invoke_results;
  }

  // processEvents on a thread of its own.
  class waiter {
   public:
    // Returns once the new thread has set started_, which comes just before its call of
    // processEvents. A test therefore can't take it as proof that the thread is waiting already.
    explicit waiter(jobject control) : control_(control), thread_([this] { run(); }) {
      while (!started_.load()) std::this_thread::sleep_for(1ms);
    }
    // A std::thread that is still joinable ends the process when destroyed, so it is joined here.
    // A test must end the wait before its waiter goes out of scope, because the close() in
    // TearDown comes after that.
    ~waiter() { join(); }
    void join() {
      if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_.load(); }
    // Waits up to `limit` for the return.
    bool returns_within(std::chrono::milliseconds limit) {
      const auto end = std::chrono::steady_clock::now() + limit;
      while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
      return done();
    }
    // Valid only while the wait lasts: run() deletes the reference before it sets done_, so use it
    // to interrupt a waiting thread and not afterwards.
    jobject java_thread() const { return java_thread_; }

    // These four are plain fields written by the waiting thread. Read them only after join() or
    // after done() has given true, since done_ is stored last.
    std::string exception_class;
    std::string message;
    // Starts as true, so that a run that never asked the thread fails the test that expects false.
    bool interrupted_after = true;
    std::chrono::steady_clock::time_point returned;

   private:
    void run() {
      // Declared first and so destroyed last: the local references below need the attached thread
      // when they are deleted.
      attached_thread attached;
      JNIEnv *env = attached.env();
      local_ref<jclass> thread_class(env, env->FindClass("java/lang/Thread"));
      local_ref<jobject> current(
          env, env->CallStaticObjectMethod(thread_class.get(),
                                           env->GetStaticMethodID(thread_class.get(), "currentThread", "()Ljava/lang/Thread;")));
      if (env->ExceptionCheck()) env->ExceptionDescribe();
      // Set before started_, so that whoever gets past the constructor sees it; global, because
      // another thread calls interrupt on it.
      java_thread_ = env->NewGlobalRef(current.get());
      started_.store(true);
      env->CallVoidMethod(control_, method_of(env, control_, "processEvents", "()V"));
      // The time is taken before any other JNI call, so that only the wait itself is measured.
      returned = std::chrono::steady_clock::now();
      // The class is read while the exception is still pending, then the message is taken.
      // isInterrupted comes last, as it can't be called with an exception pending.
      exception_class = pending_exception_class(env);
      message = env->ExceptionCheck() ? take_exception_message(env) : "";
      interrupted_after = env->CallBooleanMethod(current.get(), method_of(env, current.get(), "isInterrupted", "()Z"));
      if (env->ExceptionCheck()) env->ExceptionDescribe();
      env->DeleteGlobalRef(java_thread_);
      done_.store(true);
    }

    jobject control_;
    jobject java_thread_ = nullptr;
    std::atomic<bool> started_{false};
    std::atomic<bool> done_{false};
    // Declared last on purpose: members are built in this order, and run() uses the others as soon
    // as the thread starts.
    std::thread thread_;
  };

  jobject control_ = nullptr;
};

// What the handler does with one event, and whether processEvents returns.
struct answer_row {
  const char *name;
  pad_handler_body body;
  bool returns;
};

void PrintTo(const answer_row &r, std::ostream *out) { *out << r.name; }

class HandlerAnswer : public Pumping, public ::testing::WithParamInterface<answer_row> {};

TEST_P(HandlerAnswer, EndsTheWaitOnlyWhenFalse) {
  const answer_row &row = GetParam();
  set_body(row.body);
  waiter w(control_);
  click(u"ok");
  // A wait that should end gets up to 5 seconds, so a slow machine doesn't fail it; one that
  // should go on is watched for 300 ms.
  EXPECT_EQ(w.returns_within(row.returns ? 5000ms : 300ms), row.returns);
  EXPECT_EQ(events_seen(), std::vector<std::string>{"\"ok\" null"});
  // The control gets S_OK in every row, also when the handler threw.
  EXPECT_EQ(invoke_results(), std::vector<HRESULT>{S_OK});
  if (!row.returns) {
    // The next event calls it again; endProcessEvents ends the wait.
    click(u"again");
    EXPECT_EQ(events_seen().size(), 2u);
    call_on(env_, "endProcessEvents");
    EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
    EXPECT_TRUE(w.returns_within(5000ms));
  }
  // Joined before exception_class is read, which the waiting thread writes.
  w.join();
  // A handler's exception does not reach the waiting thread.
  EXPECT_EQ(w.exception_class, "<no exception>");
}

const answer_row answer_rows[] = {
    {"true goes on waiting", [](JNIEnv *, jobject, jstring, jobject) { return jboolean(JNI_TRUE); }, false},
    {"false ends the wait", [](JNIEnv *, jobject, jstring, jobject) { return jboolean(JNI_FALSE); }, true},
    {"an exception ends the wait as false",
     [](JNIEnv *env, jobject, jstring, jobject) {
       local_ref<jclass> cls(env, env->FindClass("java/lang/IllegalStateException"));
       env->ThrowNew(cls.get(), "thrown by the handler");
       // The answer is true on purpose: with the exception pending the wait must end all the same.
       return jboolean(JNI_TRUE);
     },
     true},
};
INSTANTIATE_TEST_SUITE_P(Rows, HandlerAnswer, ::testing::ValuesIn(answer_rows), case_name<answer_row>);

TEST_F(Pumping, WithoutAHandlerEventsAreDroppedAndTheWaitGoesOn) {
  // Only the Java handler is removed. The sink stays attached, so the event still reaches it and
  // is dropped there without signalling the wizard's event.
  set_event_handler(env_, control_, nullptr);
  waiter w(control_);
  click(u"ok");
  EXPECT_FALSE(w.returns_within(300ms));
  EXPECT_EQ(events_seen(), std::vector<std::string>{});
  EXPECT_FALSE(wizard_event_set());
  call_on(env_, "endProcessEvents");
  EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_TRUE(w.returns_within(5000ms));
}

TEST_F(Pumping, AnInterruptionEndsTheWaitWithAnEmptyInterruptedException) {
  waiter w(control_);
  // Gives the other thread time to get from started_ into the wait, so that the interruption meets
  // a waiting thread.
  std::this_thread::sleep_for(150ms);
  const auto interrupted = std::chrono::steady_clock::now();
  env_->CallVoidMethod(w.java_thread(), method_of(env_, w.java_thread(), "interrupt", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  ASSERT_TRUE(w.returns_within(5000ms));
  w.join();
  EXPECT_EQ(w.exception_class, "java.lang.InterruptedException");
  EXPECT_EQ(w.message, "");
  // As with Java's own blocking calls, raising InterruptedException clears the thread's
  // interrupted state.
  EXPECT_FALSE(w.interrupted_after);
  // One poll interval, with room for a loaded machine.
  EXPECT_LT(w.returned - interrupted, 400ms);
}

TEST_F(Pumping, EndProcessEventsDetachesTheSinkUntilTheNextReset) {
  waiter w(control_);
  call_on(env_, "endProcessEvents");
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_TRUE(w.returns_within(5000ms));
  click(u"unheard");
  EXPECT_EQ(events_seen(), std::vector<std::string>{});
  call_on(env_, "reset");
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  click(u"heard");
  EXPECT_EQ(events_seen(), std::vector<std::string>{"\"heard\" null"});
  std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
  // The sink was attached when the control was made. endProcessEvents takes it off and then resets
  // the control; the click after it is still fired, but nobody hears it. reset() works in the
  // other order: first Reset, then the sink is attached again.
  EXPECT_EQ(wizctl_spy_calls().log,
            (std::vector<std::string>{"29 SetEventHandler(sink)", "29 SetEventHandler(null)", "25 Reset",
                                      "31 FireClick(\"unheard\")", "25 Reset", "29 SetEventHandler(sink)",
                                      "31 FireClick(\"heard\")"}));
}

TEST_F(Pumping, EndProcessEventsFromInsideTheHandlerReleasesTheWaiter) {
  std::atomic<bool> handler_finished{false};
  // The handler calls back into its own control during the event. It answers true, so only the
  // nested endProcessEvents can end the wait; handler_finished shows that this call returned
  // without an exception and didn't block on the event under way.
  set_body([&](JNIEnv *env, jobject wizctl, jstring, jobject) {
    env->CallVoidMethod(wizctl, method_of(env, wizctl, "endProcessEvents", "()V"));
    const bool raised = env->ExceptionCheck();
    if (raised) env->ExceptionClear();
    handler_finished.store(!raised);
    return jboolean(JNI_TRUE);
  });
  waiter w(control_);
  click(u"stop");
  EXPECT_TRUE(w.returns_within(5000ms));
  EXPECT_TRUE(handler_finished.load());
  EXPECT_EQ(invoke_results(), std::vector<HRESULT>{S_OK});
}

TEST_F(Pumping, CloseFromInsideTheHandlerIsRefusedAndWorksAfterIt) {
  std::string refusal;
  set_body([&](JNIEnv *env, jobject wizctl, jstring, jobject) {
    env->CallVoidMethod(wizctl, method_of(env, wizctl, "close", "()V"));
    // Takes the exception before the handler returns, so that its true is not turned into a false
    // by a pending exception.
    refusal = take_exception_message(env);
    return jboolean(JNI_TRUE);
  });
  click(u"close");
  EXPECT_EQ(refusal, "Invalid call to close() from onPadEvent");
  // The refused close() must leave the peer in place; the same call from outside the handler then
  // sets the handle to 0.
  EXPECT_NE(handle_of(env_, control_), 0);
  call_on(env_, "close");
  EXPECT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_EQ(handle_of(env_, control_), 0);
}

TEST_F(Pumping, CloseReleasesEveryWaiter) {
  waiter first(control_);
  waiter second(control_);
  // Gives both threads time to reach their wait and shows that nothing ends it early. Two waiters
  // are needed, because a signal that frees a single thread would pass with one.
  EXPECT_FALSE(first.returns_within(150ms));
  call_on(env_, "close");
  ASSERT_FALSE(env_->ExceptionCheck()) << take_exception_message(env_);
  EXPECT_TRUE(first.returns_within(5000ms));
  EXPECT_TRUE(second.returns_within(5000ms));
  first.join();
  second.join();
  EXPECT_EQ(first.exception_class, "<no exception>");
  EXPECT_EQ(second.exception_class, "<no exception>");
}

// processEvents that ends at once: the control's handle, what Java sees.
struct no_wait_row {
  const char *name;
  // Sets the spy's answers before processEvents is called; it runs with the record's lock held and
  // so must not take it.
  std::function<void(wizctl_calls &)> answers;
  bool closed;
  const char *message;
};

void PrintTo(const no_wait_row &r, std::ostream *out) { *out << r.name; }

class NoWait : public Pumping, public ::testing::WithParamInterface<no_wait_row> {};

TEST_P(NoWait, RaisesWithoutWaiting) {
  const no_wait_row &row = GetParam();
  {
    std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
    row.answers(wizctl_spy_calls());
  }
  // A closed control is imitated by a handle of 0 while the real peer stays alive. The handle is
  // put back afterwards, so that TearDown can close that peer.
  const jlong handle = handle_of(env_, control_);
  if (row.closed) set_handle(env_, control_, 0);
  // Called on the test's own thread and without a waiter: these cases have to come back by
  // themselves, as nothing here would end a wait.
  call_on(env_, "processEvents");
  EXPECT_EQ(take_exception_message(env_), row.message);
  set_handle(env_, control_, handle);
  std::lock_guard<std::mutex> guard(wizctl_spy_calls().lock);
  // The record owns the VARIANT a row put in, so it is cleared before the optional is emptied.
  // This happens before TearDown closes the control.
  if (wizctl_spy_calls().event_handle) VariantClear(&*wizctl_spy_calls().event_handle);
  wizctl_spy_calls().event_handle.reset();
}

const no_wait_row no_wait_rows[] = {
    {"a handle that is no VT_UI8", [](wizctl_calls &r) { r.event_handle = i4(12); }, false, "internal error, no event handle"},
    {"a failed wait is a Win32 error",
     [](wizctl_calls &r) {
       VARIANT v;
       V_VT(&v) = VT_UI8;
       // Waiting on it fails with Win32 error 6, an invalid handle; as an HRESULT that is
       // 0x80070000 | 6 = 0x80070006, the number in the message.
       V_UI8(&v) = 0x7FFF1234;  // no handle of the process
       r.event_handle = v;
     },
     false, "Win32 error: hresult 0x80070006"},
    {"a closed control", [](wizctl_calls &) {}, true, "std::exception - Attempt to use closed object"},
};
INSTANTIATE_TEST_SUITE_P(Rows, NoWait, ::testing::ValuesIn(no_wait_rows), case_name<no_wait_row>);

}  // namespace
