// The stop of the apartment thread: requests still queued are answered with
// their failure result, and later requests fail at once instead of waiting.
// This suite stops the thread for the rest of its process.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "quillmere/com/signature.h"
#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/com_object.h"
#include "support/messages.h"

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

WPARAM as_reply_status(HRESULT hr) { return static_cast<WPARAM>(static_cast<LONG_PTR>(hr)); }

TEST(ApartmentStop, RequestsQueuedAtTheStopAreAnsweredWithTheirFailureAndLaterOnesFailAtOnce) {
  com_scope com;
  ensure_queue();
  STAThread *sta = STAThread::instance(nullptr);
  ASSERT_NE(sta, nullptr);

  // Keep the apartment thread busy in a factory until the others are queued
  // and the stop is requested.
  win_handle busy(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  win_handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  LONG_PTR busy_result = -1;
  std::thread holder([&] {
    factory_of factory([&](JNIEnv *) -> IUnknown * {
      SetEvent(busy.get());
      WaitForSingleObject(release.get(), reply_limit_ms);
      return nullptr;
    });
    busy_result = sta->request(WM_STA_FACTORY, reinterpret_cast<LONG_PTR>(&factory));
  });
  ASSERT_EQ(WaitForSingleObject(busy.get(), reply_limit_ms), WAIT_OBJECT_0);

  std::atomic<bool> stream_object_destroyed{false};
  com_ptr<IStream> stream;
  {
    auto object = make<tracked_object>(&stream_object_destroyed);
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object.get(), stream.put()), S_OK);
  }
  factory_of unused([](JNIEnv *) -> IUnknown * { return new tracked_object; });
  const DWORD self = GetCurrentThreadId();
  ASSERT_TRUE(PostThreadMessageW(sta->thread_id(), WM_STA_CREATE, self, reinterpret_cast<LPARAM>(&QmSigCOMLib::CLSID_Hash)));
  ASSERT_TRUE(PostThreadMessageW(sta->thread_id(), WM_STA_REVOKE, self, 5));
  ASSERT_TRUE(PostThreadMessageW(sta->thread_id(), WM_STA_REGISTER, self, reinterpret_cast<LPARAM>(stream.detach())));
  ASSERT_TRUE(PostThreadMessageW(sta->thread_id(), WM_STA_FACTORY, self, reinterpret_cast<LPARAM>(&unused)));

  sta->request_stop(false);
  SetEvent(release.get());
  holder.join();
  EXPECT_EQ(busy_result, 0);  // its factory built nothing
  ASSERT_TRUE(sta->join(reply_limit_ms));

  struct expected_reply {
    UINT id;
    WPARAM status;
  };
  const expected_reply expected[] = {{WM_STA_CREATE_REPLY, as_reply_status(E_ABORT)},
                                     {WM_STA_REVOKE_REPLY, 0},
                                     {WM_STA_REGISTER_REPLY, 0},
                                     {WM_STA_FACTORY_REPLY, as_reply_status(E_ABORT)}};
  const std::vector<MSG> replies = drain_thread_messages();
  ASSERT_EQ(replies.size(), std::size(expected));
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(replies[i].message, expected[i].id);
    EXPECT_EQ(replies[i].wParam, expected[i].status);
    EXPECT_EQ(replies[i].lParam, 0);
  }
  EXPECT_TRUE(stream_object_destroyed.load());  // the stream was released unread

  EXPECT_FALSE(sta->try_request(WM_STA_CREATE, reinterpret_cast<LONG_PTR>(&QmSigCOMLib::CLSID_Hash)));
  EXPECT_EQ(sta->request(WM_STA_REVOKE, 1), 0);
}

}  // namespace
