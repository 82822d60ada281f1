// The binding of Java objects to their peers through `handle`: creation and
// its failures, closing, look-ups of closed, null and unknown objects, a
// caller that already is a single-threaded apartment, and a signature object
// handed out as a new Java object.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "quillmere/com/signature.h"
#include "quillmere/jni/errors.h"
#include "quillmere/jni/peer.h"
#include "quillmere/jni/sta_thread.h"
#include "support/com_object.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;

extern "C" {
// The exports are declared here so that a test can call them directly with a null object, which a
// call through Java could not deliver.
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_ctor(JNIEnv *, jobject);
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_close(JNIEnv *, jobject);
}

namespace {

// A class that nobody registers.
constexpr CLSID unregistered_clsid = {0x0b7d33f4, 0x1c2e, 0x4a55, {0x9e, 0x01, 0x6a, 0x42, 0x88, 0x13, 0xc0, 0x7f}};

class PeerBinding : public ::testing::Test {
 protected:
  void SetUp() override { env_ = jni(); }

  // Runs the Java constructor, so the Hash comes with a real peer; a failure is reported with the
  // Java exception's message, and the caller then gets an empty reference.
  local_ref<jobject> new_hash() {
    local_ref<jobject> hash = new_object(env_, "com/quillmere/signature/Hash", "()V");
    EXPECT_TRUE(hash) << take_exception_message(env_);
    return hash;
  }
  // Leaves any Java exception pending, so the caller must check or take it before the next JNI
  // call.
  void call(jobject o, const char *name) {
    env_->CallVoidMethod(o, method_of(env_, o, name, "()V"));
  }
  jint type_of(jobject hash) { return env_->CallIntMethod(hash, method_of(env_, hash, "type", "()I")); }
  // A Hash without a peer, its handle set to `cookie`.
  local_ref<jobject> hash_with_handle(jlong cookie) {
    local_ref<jobject> hash = allocate(env_, "com/quillmere/signature/Hash");
    set_handle(env_, hash.get(), cookie);
    return hash;
  }

  JNIEnv *env_ = nullptr;
};

TEST_F(PeerBinding, BeforeAnyPeerAHandleOtherThanZeroIsAnObjectNotInitialized) {
  // The apartment thread belongs to the whole process and stays once a peer has started it. This
  // case can only be observed before that, so it is skipped when another test has already created
  // a peer.
  if (STAThread::current()) GTEST_SKIP() << "the apartment thread already runs in this process";
  local_ref<jobject> hash = hash_with_handle(5);
  type_of(hash.get());
  EXPECT_EQ(take_exception_message(env_), "std::logic_error - Object not initialized");
  call(hash.get(), "close");
  EXPECT_EQ(take_exception_message(env_), "std::logic_error - Object not initialized");
  // A refused close must not touch the handle: 5 is still there afterwards.
  EXPECT_EQ(handle_of(env_, hash.get()), 5);
  EXPECT_THROW(get_peer_or_null<QmSigCOMLib::IHash>(env_, hash.get()), std::logic_error);
  // The failed look-ups must not have started the apartment thread themselves.
  EXPECT_EQ(STAThread::current(), nullptr);
}

TEST_F(PeerBinding, CreationStoresACookieAndCloseRevokesItOnceAndForAll) {
  local_ref<jobject> hash = new_hash();
  const jlong cookie = handle_of(env_, hash.get());
  EXPECT_NE(cookie, 0);
  // The mask keeps the upper 32 bits. A cookie with its top bit set, such as 0x80000001, would
  // fail here if it had been sign-extended into the jlong.
  EXPECT_EQ(cookie & ~jlong{0xffffffff}, 0) << "a 32-bit cookie, zero-extended";
  EXPECT_EQ(type_of(hash.get()), QmSigCOMLib::HashType_SHA256);
  ASSERT_FALSE(env_->ExceptionCheck());

  call(hash.get(), "close");
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(handle_of(env_, hash.get()), 0);
  // With the handle at zero, a second close and the finalizer have nothing to revoke and must stay
  // silent.
  call(hash.get(), "close");
  EXPECT_FALSE(env_->ExceptionCheck());
  call(hash.get(), "finalize");
  EXPECT_FALSE(env_->ExceptionCheck());

  type_of(hash.get());
  EXPECT_EQ(take_exception_message(env_), "std::exception - Attempt to use closed object");
  // The revoked cookie is gone from the table for every look-up.
  set_handle(env_, hash.get(), cookie);
  type_of(hash.get());
  EXPECT_EQ(take_exception_message(env_), "COM error: [0x80004003] Invalid pointer");
  // Puts the object back into its closed state, so that a later finalizer does not meet the stale
  // cookie.
  set_handle(env_, hash.get(), 0);
}

TEST_F(PeerBinding, ANullObjectIsRefusedByCreateAndCloseButLooksUpAsANullInterface) {
  Java_com_quillmere_signature_Hash_ctor(env_, nullptr);
  EXPECT_EQ(take_exception_message(env_), "attempt to call method on null object");
  Java_com_quillmere_signature_Hash_close(env_, nullptr);
  EXPECT_EQ(take_exception_message(env_), "attempt to call method on null object");
  bool raised = false;
  try {
    // A null object differs from a closed one: here get_peer returns an empty pointer, while for
    // an object whose handle is zero it throws.
    auto peer = get_peer<QmSigCOMLib::IHash>(env_, nullptr);
    EXPECT_FALSE(peer);
    EXPECT_TRUE(SUCCEEDED(peer.init_result()));
  } catch (...) {
    raised = true;
  }
  EXPECT_FALSE(raised);
}

TEST_F(PeerBinding, ACreationThatFailsReportsTheClassMessageAndLeavesTheHandleZero) {
  local_ref<jobject> hash = allocate(env_, "com/quillmere/signature/Hash");
  // The CLSID has no registered class, so creation fails; the text passed in must be the whole
  // exception message, with no error code added.
  construct_peer(env_, hash.get(), unregistered_clsid, OLESTR("create Hash COM object failed"));
  EXPECT_EQ(take_exception_message(env_), "create Hash COM object failed");
  EXPECT_EQ(handle_of(env_, hash.get()), 0);
}

TEST_F(PeerBinding, ALookUpThatFindsNothingIsNeverCalledThrough) {
  local_ref<jobject> hash = hash_with_handle(0x7ffe0003);  // not a cookie of the table
  // Without a running apartment thread the look-up would end in "Object not initialized", as in
  // the first test, and the unknown cookie would never be tried.
  new_hash();  // makes sure the apartment thread runs
  EXPECT_NO_THROW({
    auto peer = get_peer_or_null<QmSigCOMLib::IHash>(env_, hash.get());
    EXPECT_FALSE(peer);
  });
  // The look-up itself does not throw for an unknown cookie; the native method that gets the empty
  // pointer must report E_POINTER and not call through it.
  type_of(hash.get());
  EXPECT_EQ(take_exception_message(env_), "COM error: [0x80004003] Invalid pointer");
  local_ref<jobject> closed = hash_with_handle(0);
  EXPECT_NO_THROW({
    auto peer = get_peer_or_null<QmSigCOMLib::IHash>(env_, closed.get());
    EXPECT_FALSE(peer);
  });
  // On a handle of zero the two look-ups part: get_peer_or_null gives an empty pointer, get_peer
  // throws.
  EXPECT_THROW(get_peer<QmSigCOMLib::IHash>(env_, closed.get()), std::exception);
}

TEST_F(PeerBinding, AnObjectWithoutAHandleFieldIsAClosedObject) {
  local_ref<jobject> plain = new_object(env_, "java/lang/Object", "()V");
  // guarded turns the C++ exception into a Java one, as in a native method. The message must be
  // that of a closed object, not one about a missing field.
  guarded(env_, [&] { get_peer<QmSigCOMLib::IHash>(env_, plain.get()); });
  EXPECT_EQ(take_exception_message(env_), "std::exception - Attempt to use closed object");
}

TEST_F(PeerBinding, AThreadThatAlreadyIsASingleThreadedApartmentKeepsItsModel) {
  local_ref<jobject> hash = new_hash();
  // A local reference is valid only in the thread that made it, so the new thread needs a global
  // one.
  jobject shared = env_->NewGlobalRef(hash.get());
  // The failing start values make a step that never ran show up in the checks, which wait until
  // the thread has been joined.
  HRESULT before = E_FAIL, inside_model = E_FAIL, after = E_FAIL, fully_left = E_FAIL;
  jint type = -1;
  std::string failure;
  std::thread caller([&] {
    before = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      attached_thread java;
      JNIEnv *env = java.env();
      type = env->CallIntMethod(shared, method_of(env, shared, "type", "()I"));
      failure = env->ExceptionCheck() ? take_exception_message(env) : "";
      {
        // The call balanced its own initialisation: the thread still is the
        // apartment it was, initialised once.
        APTTYPE kind;
        APTTYPEQUALIFIER qualifier;
        // The type is only read when the query succeeded. Anything but the multithreaded apartment
        // counts, since a single-threaded one may also be reported as the main one.
        inside_model = CoGetApartmentType(&kind, &qualifier) == S_OK && kind != APTTYPE_MTA ? S_OK : E_FAIL;
      }
    }
    after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // refused: still single-threaded
    // The refused attempt added no initialisation, so this one call must undo the first. Had the
    // native call left one of its own behind, the thread would still be single-threaded and the
    // next attempt would get RPC_E_CHANGED_MODE instead of S_OK.
    CoUninitialize();
    fully_left = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // now free to choose
    if (SUCCEEDED(fully_left)) CoUninitialize();
  });
  caller.join();
  env_->DeleteGlobalRef(shared);
  EXPECT_EQ(before, S_OK);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(type, QmSigCOMLib::HashType_SHA256);
  EXPECT_EQ(inside_model, S_OK);
  EXPECT_EQ(after, RPC_E_CHANGED_MODE);
  EXPECT_EQ(fully_left, S_OK);
}

TEST_F(PeerBinding, ASignatureObjectOfAPeerBecomesANewLiveJavaObject) {
  // Declared first so that it is destroyed last, after the interface pointers below have been
  // released.
  com_scope com;
  new_hash();  // the apartment thread runs
  com_ptr<IUnknown> signature;
  ASSERT_EQ(CoCreateInstance(QmSigCOMLib::CLSID_SigObj, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, signature.put_void()),
            S_OK);
  local_ref<jobject> wrapped(env_, new_java_SigObj(env_, signature.get()));
  ASSERT_TRUE(wrapped) << take_exception_message(env_);
  local_ref<jclass> sigobj(env_, env_->FindClass("com/quillmere/signature/SigObj"));
  EXPECT_TRUE(env_->IsInstanceOf(wrapped.get(), sigobj.get()));
  const jlong cookie = handle_of(env_, wrapped.get());
  ASSERT_NE(cookie, 0);

  com_ptr<IUnknown> again;
  // The low 32 bits of the handle are the cookie in the global interface table, so the table must
  // give back the very object that was wrapped.
  ASSERT_EQ(STAThread::current()->git()->GetInterfaceFromGlobal(static_cast<DWORD>(cookie), IID_IUnknown, again.put_void()),
            S_OK);
  EXPECT_EQ(again.get(), signature.get());  // this thread's own object, not a proxy
  // Gives up the reference from the table before close revokes the cookie.
  again.reset();
  call(wrapped.get(), "close");
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(handle_of(env_, wrapped.get()), 0);
}

}  // namespace
