// Window classes, message-only windows, window procedures and data,
// SendMessageW, and registered messages.
#include <windows.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "user_test_support.h"

using namespace qm_test;

namespace {

// What a recording window procedure saw, by thread.
thread_local std::vector<UINT> seen;
// Slot 0 is filled during WM_NCCREATE and slot 1 during WM_CREATE, so a test can check each
// message separately.
thread_local LPVOID create_params_seen[2];
// What recording_proc returns for WM_CREATE; -1 makes the creation fail. A test that changes it
// puts it back at once, because later creations on the same thread read it too. Threads started by
// a test begin with 0.
thread_local LRESULT create_answer = 0;
thread_local BOOL nccreate_answer = TRUE;

// Creating a window can send further system messages. Leaving those out lets tests compare seen
// with an exact list, while everything from WM_USER upwards is kept.
bool interesting(UINT msg) {
  return msg == WM_NCCREATE || msg == WM_CREATE || msg == WM_DESTROY || msg == WM_NCDESTROY || msg >= WM_USER;
}

LRESULT CALLBACK recording_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (interesting(msg)) seen.push_back(msg);
  switch (msg) {
    case WM_NCCREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
      create_params_seen[0] = cs->lpCreateParams;
      // Stored in the first creation message, so the value is in place before WM_CREATE and can be
      // read back from the window afterwards.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      // Refuses only after recording, so a refused creation still shows up in seen. Otherwise
      // DefWindowProcW gives the answer, which lets creation go on.
      if (!nccreate_answer) return FALSE;
      break;
    }
    case WM_CREATE:
      create_params_seen[1] = reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams;
      return create_answer;
    case WM_USER:
      // Tells the sender which thread ran the procedure.
      return static_cast<LRESULT>(GetCurrentThreadId());
    case WM_USER + 1:
      // An answer that depends on both parameters shows that they arrived unswapped: 2 and 3 give
      // 7, 3 and 2 would give 8.
      return static_cast<LRESULT>(wp * 2 + lp);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Its fixed 1000 can't be confused with the 7 that recording_proc gives for the parameters used in
// the test.
LRESULT CALLBACK replacement_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 1) return 1000;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(RegisteredMessages, OneIdPerNameWhateverTheCase) {
  UINT a = RegisterWindowMessageW(TEXT("qm-test-message"));
  UINT b = RegisterWindowMessageW(TEXT("QM-Test-MESSAGE"));
  UINT c = RegisterWindowMessageW(TEXT("qm-test-message-2"));
  // Registered messages are numbered from 0xC000 to 0xFFFF, clear of the WM_USER and WM_APP
  // ranges.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_GE(c, 0xC000u);
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessageW(TEXT("")), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(Classes, RegisterTwiceFailsUnregisterUnknownFails) {
  window_class cls(recording_proc);
  ASSERT_NE(cls.atom(), 0);
  EXPECT_GE(cls.atom(), 0xC000);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = cls.name();
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // One byte short of the real size. The name changes as well, so that the refusal can't come from
  // the duplicate class.
  wc.cbSize = sizeof wc - 1;
  wc.lpszClassName = TEXT("qm-test-bad-size");
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(UnregisterClassW(TEXT("qm-test-never-registered"), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST(Classes, AClassWithWindowsCannotGo) {
  window_class cls(recording_proc);
  // Declared after cls, so the window is destroyed first and the class can then be unregistered
  // when the test ends.
  unique_window w(cls.create());
  ASSERT_TRUE(w);
  SetLastError(0);
  EXPECT_FALSE(UnregisterClassW(cls.name(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
}

TEST(Classes, RegisterClassWAndCreationByAtom) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = TEXT("qm-test-plain-class");
  ATOM atom = RegisterClassW(&wc);
  ASSERT_NE(atom, 0);
  // The atom travels in the low word of the class name pointer, so no name is looked up by its
  // text.
  HWND w = CreateWindowExW(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClassW(TEXT("qm-test-plain-class"), nullptr));
}

TEST(Creation, NcCreateThenCreateEachWithTheCreationParameter) {
  window_class cls(recording_proc);
  seen.clear();
  int param = 0;
  unique_window w(cls.create(&param));
  ASSERT_TRUE(w);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  EXPECT_EQ(create_params_seen[0], &param);
  EXPECT_EQ(create_params_seen[1], &param);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&param));
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(recording_proc));
  EXPECT_TRUE(IsWindow(w));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(w, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
}

TEST(Creation, RefusedByWmCreateTheWindowIsDestroyed) {
  window_class cls(recording_proc);
  seen.clear();
  create_answer = -1;
  HWND w = cls.create();
  // Put back before any check, so that a failing one can't leave later tests with windows that
  // refuse creation.
  create_answer = 0;
  EXPECT_EQ(w, nullptr);
  // WM_DESTROY is absent: a window refused in WM_CREATE gets just the final WM_NCDESTROY.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_NCDESTROY}));
}

TEST(Creation, RefusedByWmNcCreateNoWindowIsMade) {
  window_class cls(recording_proc);
  seen.clear();
  nccreate_answer = FALSE;
  HWND w = cls.create();
  nccreate_answer = TRUE;
  EXPECT_EQ(w, nullptr);
  ASSERT_FALSE(seen.empty());
  // Only the first message is fixed. A WM_NCDESTROY after the refusal is tolerated, a WM_CREATE is
  // not.
  EXPECT_EQ(seen.front(), static_cast<UINT>(WM_NCCREATE));
  for (UINT m : seen) EXPECT_NE(m, static_cast<UINT>(WM_CREATE));
}

TEST(Creation, AnUnknownClassIsRefused) {
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, TEXT("qm-test-no-such-class"), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                            nullptr),
            nullptr);
  // Read before is_wine(), whose own system calls may overwrite the last error.
  const DWORD error = GetLastError();
  if (!is_wine()) {  // Wine answers ERROR_CLASS_DOES_NOT_EXIST
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  }
}

TEST(Destruction, DestroyThenNcDestroyAndTheHandleIsDead) {
  window_class cls(recording_proc);
  HWND w = cls.create();
  ASSERT_TRUE(w);
  // Cleared after the creation, so that only the messages of the destruction are compared.
  seen.clear();
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(w));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(w));
  const DWORD error = GetLastError();
  if (!is_wine()) {  // Wine answers ERROR_ACCESS_DENIED for any window not of this thread
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0);
  EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Destruction, MessagesPostedToTheWindowGoWithIt) {
  window_class cls(recording_proc);
  HWND w = cls.create();
  drain_queue();
  PostMessageW(w, WM_USER + 1, 0, 0);
  // A thread message has no window, so it must outlive the destruction that discards the message
  // posted to w.
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
  DestroyWindow(w);
  EXPECT_EQ(take_all_ids(), (std::vector<UINT>{WM_USER + 2}));
}

TEST(Destruction, OnlyTheOwnerThreadMayDestroy) {
  window_class cls(recording_proc);
  unique_window w(cls.create());
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread([&] {
    SetLastError(0);
    destroyed = DestroyWindow(w);
    // The last error is kept per thread, so it has to be read here; the main thread would see its
    // own.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(w));
}

TEST(Destruction, TheWindowsOfAnEndedThreadAreGone) {
  window_class cls(recording_proc);
  HWND orphan = nullptr;
  // The thread ends without destroying its window, and the join makes sure that its cleanup is
  // over before the handle is tested.
  std::thread([&] { orphan = cls.create(); }).join();
  ASSERT_TRUE(orphan);
  EXPECT_FALSE(IsWindow(orphan));
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(orphan, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(WindowData, ExtraBytesStartZeroAndHoldValues) {
  // Room for two pointer-sized slots: 16 bytes in a 64-bit process, at offsets 0 and 8.
  window_class cls(recording_proc, 2 * sizeof(LONG_PTR));
  unique_window w(cls.create());
  ASSERT_TRUE(w);
  EXPECT_EQ(GetWindowLongPtrW(w, 0), 0);
  EXPECT_EQ(GetWindowLongPtrW(w, sizeof(LONG_PTR)), 0);
  // The setter returns the previous value, here the initial zero. The new value needs more than 32
  // bits, so reading it back shows that the slot keeps its full width.
  EXPECT_EQ(SetWindowLongPtrW(w, sizeof(LONG_PTR), 0x1234567890LL), 0);
  EXPECT_EQ(SetWindowLongPtrW(w, sizeof(LONG_PTR), 77), 0x1234567890LL);
  EXPECT_EQ(GetWindowLongPtrW(w, sizeof(LONG_PTR)), 77);
  // Reads four bytes from the upper half of the first slot, which the writes to the second must
  // have left alone.
  EXPECT_EQ(GetWindowLongW(w, 4), 0);
  // With 8-byte slots these are 9, whose last byte would be the 17th of 16, then 16, which starts
  // past the end, and -100, which is no predefined index. Zero is also a valid value, so the last
  // error tells a failure apart.
  for (int bad : {static_cast<int>(sizeof(LONG_PTR)) + 1, static_cast<int>(2 * sizeof(LONG_PTR)), -100}) {
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(w, bad), 0) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << bad;
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrW(w, bad, 1), 0) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << bad;
  }
}

TEST(WindowData, ReplacingTheProcedureRedirectsMessages) {
  window_class cls(recording_proc);
  unique_window w(cls.create());
  EXPECT_EQ(SendMessageW(w, WM_USER + 1, 2, 3), 7);
  LONG_PTR old = SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacement_proc));
  EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(recording_proc));
  EXPECT_EQ(SendMessageW(w, WM_USER + 1, 2, 3), 1000);
  // Calls the saved procedure directly, so the replacement doesn't see the message: 2 * 2 + 3 is 7
  // again.
  EXPECT_EQ(CallWindowProcW(reinterpret_cast<WNDPROC>(old), w, WM_USER + 1, 2, 3), 7);
}

TEST(DefaultProcedure, AnswersCreationAndText) {
  window_class cls(DefWindowProcW);
  HWND w = CreateWindowExW(0, cls.name(), TEXT("caption"), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w) << "DefWindowProcW lets WM_NCCREATE through";
  EXPECT_EQ(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0), 7);
  WCHAR text[4];
  // The size of 4 counts the terminator, so "caption" is cut to "cap" and the answer is 3, the
  // characters copied without it.
  EXPECT_EQ(SendMessageW(w, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(text)), 3);
  EXPECT_EQ(text[0], 'c');
  EXPECT_EQ(text[3], 0);
  EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(w)) << "WM_CLOSE destroys";
}

TEST(SendMessage, ToAnotherThreadRunsThereAndAnswers) {
  window_class cls(recording_proc);
  HWND w = nullptr;
  DWORD owner = 0;
  unique_handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread pump([&] {
    owner = GetCurrentThreadId();
    w = cls.create();
    // Signalled only after owner and w are written, so the main thread can read both once its wait
    // returns.
    SetEvent(ready);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(w);
  });
  WaitForSingleObject(ready, INFINITE);
  ASSERT_TRUE(w);
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), static_cast<LRESULT>(owner));
  // 20 * 2 + 2 gives 42, computed in the pump thread while this one waits.
  EXPECT_EQ(SendMessageW(w, WM_USER + 1, 20, 2), 42);
  // WM_QUIT makes GetMessageW return 0, which ends the loop; the window is then destroyed by the
  // thread that owns it, as it has to be.
  PostThreadMessageW(owner, WM_QUIT, 0, 0);
  // Must come before cls goes, because the class can't be unregistered while the pump's window
  // exists.
  pump.join();
}

TEST(SendMessage, WakesAMsgWaitForSentMessagesAndRunsInItsPeek) {
  window_class cls(recording_proc);
  HWND w = nullptr;
  unique_handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  DWORD woke = 0;
  std::thread owner([&] {
    w = cls.create();
    MSG m;
    // Done before the event is set, when the test has sent nothing yet, so this peek can't run the
    // message meant for the wait below.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(ready);
    // Only reports that a sent message is there; the procedure hasn't run yet and the sender is
    // still blocked. A message that arrived before the wait began ends it just as well, since
    // nothing has looked at it.
    woke = MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_SENDMESSAGE, 0);
    PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);  // runs the sent message
    DestroyWindow(w);
  });
  WaitForSingleObject(ready, INFINITE);
  EXPECT_EQ(SendMessageW(w, WM_USER + 1, 5, 1), 11);
  owner.join();
  EXPECT_EQ(woke, WAIT_OBJECT_0);
}

// Each window's procedure sends to the other thread's window while that
// thread is itself inside SendMessageW: both run, nothing deadlocks.
HWND partner_window = nullptr;
LRESULT CALLBACK forwarding_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Each level adds one to the answer of the next, and wp 0 ends the chain with 1, so a message
  // sent with wp answers wp + 1.
  if (msg == WM_USER + 2) return wp == 0 ? 1 : 1 + SendMessageW(partner_window, WM_USER + 2, wp - 1, 0);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(SendMessage, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  window_class cls(forwarding_proc);
  unique_window mine(cls.create());
  HWND theirs = nullptr;
  unique_handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread other([&] {
    theirs = cls.create();
    SetEvent(ready);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(theirs);
  });
  WaitForSingleObject(ready, INFINITE);
  // Set before the first send, because the other thread reads it while handling that message.
  partner_window = mine;  // what their procedure sends to
  // The other thread's procedure sends wp 4 to mine, and this thread has to run it while still
  // waiting here for its own answer. From wp 5 down to 0 the answers add up to 6.
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 2, 5, 0), 6) << "six procedures ran, alternating threads";
  PostMessageW(theirs, WM_QUIT, 0, 0);
  other.join();
}

TEST(SendMessage, AnsweredWithZeroWhenTheOwnerEndsWithoutLooking) {
  window_class cls(recording_proc);
  HWND w = nullptr;
  unique_handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr)), go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread owner([&] {
    w = cls.create();
    SetEvent(ready);
    // Waits on the event alone and never looks at messages, so the owner can't run what is sent to
    // its window.
    WaitForSingleObject(go, INFINITE);
  });
  WaitForSingleObject(ready, INFINITE);
  // Starts at -1 so that a 0 must have come from the call. Had the procedure run, 1 * 2 + 1 would
  // have given 3.
  LRESULT answer = -1;
  std::thread sender([&] { answer = SendMessageW(w, WM_USER + 1, 1, 1); });
  // The sender may or may not have reached its call by now. Whether the message is already pending
  // or goes to a dead window, the answer is 0.
  SetEvent(go);
  owner.join();
  sender.join();
  EXPECT_EQ(answer, 0);
}

TEST(SendMessage, AnInvalidWindowAnswersZero) {
  SetLastError(0);
  EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x12340)), WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
