// The request protocol of the apartment thread, message by message: reply
// ids and their parameters, the direct path on the apartment thread, ids it
// does not know, and what a waiting requester does with its other messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <thread>
#include <vector>

#include "quillmere/com/signature.h"
#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/com_object.h"
#include "support/messages.h"

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

// A class that nobody registers.
constexpr CLSID unregistered_clsid = {0x6d2c5e1a, 0x93b4, 0x4f27, {0x8a, 0x11, 0x5c, 0x3e, 0x70, 0x2b, 0x9d, 0x41}};

// WPARAM is as wide as a pointer while an HRESULT has 32 bits. Going through LONG_PTR repeats the
// sign bit, so in a 64-bit process 0x80040154 becomes 0xFFFFFFFF80040154, the form the reply
// carries.
WPARAM as_reply_status(HRESULT hr) { return static_cast<WPARAM>(static_cast<LONG_PTR>(hr)); }

// The tests play the requester by hand: they post a raw request and read the raw reply. Where the
// outcome matters to callers they also go through request(), which wraps the same exchange.
class RequestProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.result()));
    sta_ = STAThread::instance(nullptr);
    ASSERT_NE(sta_, nullptr);
    // PostThreadMessageW fails for a thread that has no message queue yet, so the queue has to
    // exist before a request names this thread for its reply.
    ensure_queue();
  }

  // Posts a request as a requester does, naming this thread for the reply.
  void post(UINT message, LPARAM argument) {
    // A failed assertion leaves only this helper, not the test that called it; the test then goes
    // on to its wait for the reply.
    ASSERT_TRUE(PostThreadMessageW(sta_->thread_id(), message, GetCurrentThreadId(), argument));
  }

  com_scope com_;
  STAThread *sta_ = nullptr;
};

TEST_F(RequestProtocol, CreateRepliesWithItsHresultAndTheCookieOfAPeerInTheTable) {
  // The message carries only the address of the class id, so the id must stay readable until the
  // reply has arrived.
  post(WM_STA_CREATE, reinterpret_cast<LPARAM>(&QmSigCOMLib::CLSID_Hash));
  const auto reply = wait_thread_message(WM_STA_CREATE_REPLY);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->wParam, as_reply_status(S_OK));
  const auto cookie = static_cast<DWORD>(reply->lParam);
  ASSERT_NE(cookie, 0u);

  com_ptr<QmSigCOMLib::IHash> hash;
  // The cookie is just a number; the global interface table turns it into a pointer that is valid
  // in this thread's apartment.
  ASSERT_EQ(sta_->git()->GetInterfaceFromGlobal(cookie, QmSigCOMLib::IID_IHash, hash.put_void()), S_OK);
  LONG type = -1;
  EXPECT_EQ(hash->get_Type(&type), S_OK);
  EXPECT_EQ(type, QmSigCOMLib::HashType_SHA256);
  EXPECT_EQ(sta_->request(WM_STA_REVOKE, cookie), 1);
}

TEST_F(RequestProtocol, CreateOfAnUnregisteredClassRepliesCookieZeroWithTheCreationHresult) {
  post(WM_STA_CREATE, reinterpret_cast<LPARAM>(&unregistered_clsid));
  const auto reply = wait_thread_message(WM_STA_CREATE_REPLY);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->wParam, as_reply_status(REGDB_E_CLASSNOTREG));  // sign-extended
  EXPECT_EQ(reply->lParam, 0);
  // request() hands back only the cookie, so the caller sees 0 and not the reason that the raw
  // reply carries in wParam.
  EXPECT_EQ(sta_->request(WM_STA_CREATE, reinterpret_cast<LONG_PTR>(&unregistered_clsid)), 0);
}

TEST_F(RequestProtocol, RevokeAnswersOneAlsoForACookieThatIsNotInTheTable) {
  const auto cookie = static_cast<DWORD>(sta_->request(WM_STA_CREATE, reinterpret_cast<LONG_PTR>(&QmSigCOMLib::CLSID_Key)));
  ASSERT_NE(cookie, 0u);
  // Both rounds expect the same answer, so 1 means that the request was served and not that an
  // entry was removed.
  for (int round = 0; round < 2; ++round) {  // the second time the cookie is gone
    post(WM_STA_REVOKE, cookie);
    const auto reply = wait_thread_message(WM_STA_REVOKE_REPLY);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->wParam, 0u);
    EXPECT_EQ(reply->lParam, 1);
  }
  com_ptr<IUnknown> gone;
  EXPECT_TRUE(FAILED(sta_->git()->GetInterfaceFromGlobal(cookie, IID_IUnknown, gone.put_void())));
  EXPECT_EQ(sta_->request(WM_STA_REVOKE, 0x7ffe1234), 1);
}

TEST_F(RequestProtocol, RegisterRepliesTheCookieOfTheMarshalledObject) {
  // Declared outside the block so that it outlives the object, which sets it on destruction. The
  // block's end drops this thread's reference before the flag is read.
  std::atomic<bool> destroyed{false};
  {
    auto object = make<tracked_object>(&destroyed);
    com_ptr<IStream> stream;
    // An interface pointer may not simply be passed to another apartment; the stream carries it in
    // marshalled form.
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object.get(), stream.put()), S_OK);
    post(WM_STA_REGISTER, reinterpret_cast<LPARAM>(stream.detach()));  // the apartment thread frees it
    const auto reply = wait_thread_message(WM_STA_REGISTER_REPLY);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->wParam, 0u);
    const auto cookie = static_cast<DWORD>(reply->lParam);
    ASSERT_NE(cookie, 0u);

    com_ptr<IUnknown> again;
    ASSERT_EQ(sta_->git()->GetInterfaceFromGlobal(cookie, IID_IUnknown, again.put_void()), S_OK);
    EXPECT_EQ(again.get(), static_cast<IUnknown *>(object.get()));  // this thread's own apartment: no proxy
    again.reset();
    EXPECT_EQ(sta_->request(WM_STA_REVOKE, cookie), 1);
  }
  EXPECT_TRUE(destroyed.load());  // the table held the only other reference

  post(WM_STA_REGISTER, 0);  // no stream to read
  const auto reply = wait_thread_message(WM_STA_REGISTER_REPLY);
  ASSERT_TRUE(reply);
  // A request without a stream is still answered, with cookie 0, so its requester is not left
  // waiting.
  EXPECT_EQ(reply->lParam, 0);
}

TEST_F(RequestProtocol, FactoryRunsOnTheApartmentThreadAndRepliesAStreamHoldingTheOnlyReference) {
  std::atomic<bool> destroyed{false};
  DWORD built_on = 0;
  // The request carries the address of this local object, and its lambda writes to other locals.
  // The test must therefore have the reply before it leaves the scope or reads built_on.
  factory_of factory([&](JNIEnv *) -> IUnknown * {
    built_on = GetCurrentThreadId();
    return new tracked_object(&destroyed);
  });
  post(WM_STA_FACTORY, reinterpret_cast<LPARAM>(&factory));
  const auto reply = wait_thread_message(WM_STA_FACTORY_REPLY);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->wParam, as_reply_status(S_OK));
  EXPECT_EQ(built_on, sta_->thread_id());
  ASSERT_NE(reply->lParam, 0);

  com_ptr<IUnknown> object;
  // Unmarshals the pointer for this apartment and releases the stream in one step, so the stream
  // must not be used again.
  ASSERT_EQ(CoGetInterfaceAndReleaseStream(reinterpret_cast<IStream *>(reply->lParam), IID_IUnknown, object.put_void()), S_OK);
  EXPECT_FALSE(destroyed.load());
  object.reset();
  // The release travels to the apartment thread; a request after it is
  // served after it.
  EXPECT_EQ(sta_->request(WM_STA_REVOKE, 0), 1);
  EXPECT_TRUE(destroyed.load());
}

TEST_F(RequestProtocol, FactoryThatBuildsNothingRepliesAFailureAndNoStream) {
  factory_of factory([](JNIEnv *) -> IUnknown * { return nullptr; });
  post(WM_STA_FACTORY, reinterpret_cast<LPARAM>(&factory));
  const auto reply = wait_thread_message(WM_STA_FACTORY_REPLY);
  ASSERT_TRUE(reply);
  // The cast keeps the low 32 bits, whose top bit marks a failure. The test asks for some failure
  // and not for a certain code.
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(reply->wParam)));
  EXPECT_EQ(reply->lParam, 0);
}

TEST_F(RequestProtocol, IdsOutsideTheRequestsGetNoReplyAndChangeNothing) {
  // The first two ids lie directly beside the ends of the request range, where a wrong bound would
  // show. The braces give the plain constants the type UINT, since the list needs one common type.
  for (UINT id : {WM_STA_CREATE - 1, WM_STA_FACTORY + 1, WM_STA_CREATE_REPLY, UINT{WM_USER}, UINT{WM_APP}})
    post(id, reinterpret_cast<LPARAM>(&QmSigCOMLib::CLSID_Hash));
  // Requests are served in queue order: once this one is answered, the
  // ones before it have been looked at.
  post(WM_STA_REVOKE, 0);
  // Collects what arrives ahead of the awaited reply, so an answer to one of the unknown ids would
  // show up here. The drain below looks for anything that came after it.
  std::vector<MSG> others;
  ASSERT_TRUE(wait_thread_message(WM_STA_REVOKE_REPLY, &others));
  EXPECT_TRUE(others.empty());
  EXPECT_TRUE(drain_thread_messages().empty());
}

TEST_F(RequestProtocol, OnTheApartmentThreadARequestIsDoneDirectlyAndPostsNoReply) {
  bool on_apartment = false;
  LONG_PTR revoked = 0, created = 0, unknown = 0, revoked_created = 0;
  // Starts as true so that the final check can pass only if the peek really ran and found nothing.
  bool reply_queued = true;
  run_on_apartment(*sta_, [&](JNIEnv *) {
    on_apartment = GetCurrentThreadId() == sta_->thread_id();
    // Were this posted and waited for like a request from elsewhere, the apartment thread would
    // wait for itself, as it is the one that serves requests.
    revoked = sta_->request(WM_STA_REVOKE, 0x7ffe4321);
    created = sta_->request(WM_STA_CREATE, reinterpret_cast<LONG_PTR>(&QmSigCOMLib::CLSID_Hash));
    revoked_created = sta_->request(WM_STA_REVOKE, created);
    unknown = sta_->request(WM_STA_FACTORY + 1, 0);
    MSG m;
    // The filter spans the reply ids from the first to the last, and the peek leaves the queue as
    // it is.
    reply_queued = PeekMessageW(&m, nullptr, WM_STA_CREATE_REPLY, WM_STA_FACTORY_REPLY, PM_NOREMOVE);
  });
  EXPECT_TRUE(on_apartment);
  EXPECT_EQ(revoked, 1);
  EXPECT_NE(created, 0);
  EXPECT_EQ(revoked_created, 1);
  // The direct path reports an unknown id as -1, which differs from the 0 of a failed creation;
  // posted from another thread, such an id gets no reply at all.
  EXPECT_EQ(unknown, -1);
  EXPECT_FALSE(reply_queued);
}

TEST_F(RequestProtocol, ThreadMessagesThatReachAWaitingRequesterArePostedAgainInOrder) {
  const DWORD self = GetCurrentThreadId();
  for (LPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(PostThreadMessageW(self, WM_APP + 1, 0, i));
  // Two more arrive while the request is being served.
  run_on_apartment(*sta_, [&](JNIEnv *) {
    // These are posted before the factory returns, and so before the reply. The requester meets 4
    // and 5 while it is still waiting.
    for (LPARAM i = 4; i <= 5; ++i) PostThreadMessageW(self, WM_APP + 1, 0, i);
  });
  const std::vector<MSG> kept = drain_thread_messages();
  ASSERT_EQ(kept.size(), 5u);
  for (LPARAM i = 1; i <= 5; ++i) {
    EXPECT_EQ(kept[i - 1].message, static_cast<UINT>(WM_APP + 1));
    EXPECT_EQ(kept[i - 1].lParam, i);
  }
}

// This clock counts only the calling thread's processor time, so work done on the apartment thread
// does not disturb the measurement. 2 s and 500,000,000 ns give 2.5.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST_F(RequestProtocol, AWaitingRequesterSleepsInsteadOfSpinning) {
  // The apartment takes 300 ms over the request; a requester that polled its
  // queue would spend about that much processor time meanwhile.
  const double before = thread_cpu_seconds();
  run_on_apartment(*sta_, [](JNIEnv *) { Sleep(300); });
  EXPECT_LT(thread_cpu_seconds() - before, 0.1);
}

// The message brings the event handle in its lParam, so the window procedure needs no global state
// to report that it ran.
LRESULT CALLBACK note_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP + 2) {
    SetEvent(reinterpret_cast<HANDLE>(lparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(RequestProtocol, AWindowOfTheWaitingRequesterKeepsReceivingItsMessages) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = note_message;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = OLESTR("qmvk request test window");
  ASSERT_NE(RegisterClassW(&window_class), 0);
  // A message-only window belongs to the thread that creates it. Its procedure runs for a posted
  // message only when that thread dispatches it, here from inside the waiting request.
  HWND window = CreateWindowExW(0, window_class.lpszClassName, OLESTR(""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  win_handle delivered(CreateEventW(nullptr, TRUE, FALSE, nullptr));

  // The apartment thread holds the request until the requester's window has
  // handled a message posted to it meanwhile.
  DWORD waited = WAIT_FAILED;
  run_on_apartment(*sta_, [&](JNIEnv *) {
    PostMessageW(window, WM_APP + 2, 0, reinterpret_cast<LPARAM>(delivered.get()));
    // A requester that did not dispatch would leave both threads waiting for each other; the limit
    // turns that into a failed check instead of a hang.
    waited = WaitForSingleObject(delivered.get(), reply_limit_ms);
  });
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow(window);
  UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}

TEST_F(RequestProtocol, ManyThreadsRequestAtTheSameTime) {
  // That makes 320 pairs of create and revoke, all served by the one apartment thread.
  constexpr int threads = 8, rounds = 40;
  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        const auto cookie = sta_->request(WM_STA_CREATE, reinterpret_cast<LONG_PTR>(&QmSigCOMLib::CLSID_Hash));
        // A cookie of 0 skips the revoke and counts as one failure. The workers only count, and
        // the check is made on the test's thread after the joins.
        if (cookie == 0 || sta_->request(WM_STA_REVOKE, cookie) != 1) ++failures;
      }
    });
  }
  for (auto &w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
