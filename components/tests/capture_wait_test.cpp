// Waiting for the capture window's outcome on an apartment's thread: other
// peers' calls into the apartment are served meanwhile, the time limit ends
// the capture, and a quit of the thread ends it without being lost.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apartment.h"
#include "capture_window.h"
#include "component_support.h"
#include "quillmere/com/signature.h"
#include "support/com_object.h"

using namespace quillmere::components::signature;
using namespace quillmere::components::testing;
using namespace QmSigCOMLib;
namespace desktop = quillmere::components::desktop;

namespace {

// The shortest stroke, a press and a release inside the signing area with no move between. The -1
// means no pressure is reported; 5 and 25 are the sample times.
void sign(capture_window &content) {
  const window_box &a = capture_window_layout().signing_area;
  content.on_pointer({desktop::pointer_event::kind::press, a.x + 10, a.y + 10, -1, 5});
  content.on_pointer({desktop::pointer_event::kind::release, a.x + 90, a.y + 40, -1, 25});
}

TEST(CaptureWait, TheApartmentServesOtherCallsUntilTheSignerConfirms) {
  qmvk_test::com_scope mta(COINIT_MULTITHREADED);
  ASSERT_EQ(mta.result(), S_OK);
  apartment_thread sta;
  com_ptr<IHash> hash;
  ASSERT_EQ(sta.create([](REFIID iid, void **out) { return signature_module().create_raw(CLSID_Hash, iid, out); },
                       IID_IHash, hash.put_void()),
            S_OK);
  auto content = capture_window::make({"who", "why", "today"});
  ASSERT_TRUE(content);
  sign(*content);

  HRESULT served = E_FAIL;
  // Enter is sent after get_Type has returned. If the waiting apartment did not serve the call,
  // the peer would stay blocked, Enter would not come and the wait would not end.
  std::thread peer([&] {
    qmvk_test::com_scope peer_mta(COINIT_MULTITHREADED);
    LONG type = 0;
    served = hash->get_Type(&type);  // answered by the waiting apartment
    content->on_key(desktop::key::enter);
  });
  capture_outcome outcome = capture_outcome::pending;
  EXPECT_EQ(sta.run([&] {
    outcome = wait_for_outcome(*content, 0);
    return S_OK;
  }),
            S_OK);
  // The join comes before served is read, so the peer's write to it is finished by then.
  peer.join();
  EXPECT_EQ(served, S_OK);
  EXPECT_EQ(outcome, capture_outcome::signed_in);
  EXPECT_EQ(content->strokes().strokes.size(), 1u);
}

TEST(CaptureWait, TheTimeLimitEndsTheCapture) {
  auto content = capture_window::make({});
  sign(*content);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_for_outcome(*content, 60), capture_outcome::timed_out);
  // Five milliseconds less than the limit, as slack for a timer that fires slightly early.
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(55));
  // A timeout sets the outcome event just as a signer's choice does. The wait of 0 merely looks at
  // its state.
  EXPECT_EQ(WaitForSingleObject(content->outcome_event(), 0), WAIT_OBJECT_0);
}

TEST(CaptureWait, AnOutcomeBeforeTheLimitIsKept) {
  auto content = capture_window::make({});
  // Escape arrives after about 20 ms, far within the 10 seconds allowed, so an answer of timed_out
  // would mean the outcome was missed.
  std::thread signer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    content->on_key(desktop::key::escape);
  });
  EXPECT_EQ(wait_for_outcome(*content, 10'000), capture_outcome::cancelled);
  signer.join();
}

TEST(CaptureWait, AQuitOfTheThreadCancelsAndStaysForItsLoop) {
  // A quit message belongs to the thread that posts it. A thread of its own keeps it out of the
  // test runner's queue.
  std::thread waiter([] {
    auto content = capture_window::make({});
    sign(*content);
    // Posted before the wait starts, so the wait has to notice a quit that is already pending.
    PostQuitMessage(3);
    EXPECT_EQ(wait_for_outcome(*content, 0), capture_outcome::cancelled);
    MSG m{};
    // The wait must leave the quit in place for the thread's own loop, exit code 3 included. Had
    // it been swallowed, this peek would find nothing.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
  });
  waiter.join();
}

}  // namespace
