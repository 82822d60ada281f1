// SendMessageW. To a window of the calling thread it is a direct call. To a
// window of another thread the message waits in that thread's queue until
// the thread looks at its queue (PeekMessageW, GetMessageW, or its own
// SendMessageW); meanwhile the sender runs the messages other threads send
// to it, so two threads sending to each other do not deadlock. If the
// receiver ends first, or the window is gone by then, the answer is 0.
#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/thread.h"
#include "user/message_queue.h"
#include "user/sent_message.h"
#include "user/window.h"

using namespace qm::user;

QM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  qm::api_entry();
  return qm::win32_guard<LRESULT>(0, [&]() -> LRESULT {
    auto w = find_window(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->owner == qm::kernel::current_thread_id()) return call_window_procedure(hWnd, Msg, wParam, lParam);

    message_queue &mine = current_queue();
    auto sent = std::make_shared<sent_message>(hWnd, Msg, wParam, lParam);
    {
      qm::kernel::engine_lock lock;
      message_queue *target = queue_of_thread(w->owner, lock);
      if (!target || !target->add_sent(sent, lock)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
    }
    qm::kernel::waitable *objects[] = {sent.get(), &mine};
    while (qm::kernel::wait_for(objects, false, INFINITE, QS_SENDMESSAGE, 0) != 0) process_sent_messages();
    return sent->result();
  });
}
