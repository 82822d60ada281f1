// The control's side of the event protocol: the wizard event (a manual-reset
// Win32 event the control owns and resets when a new screen starts; the
// control's user sets it to end a wait) and the sink, called synchronously
// with (control, id, value) while "_InEventHandler" reads true.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <mutex>
#include <string_view>

#include "../common/com_ptr.h"

namespace quillmere::components::wizard {

class wizard_event {
 public:
  wizard_event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  wizard_event(const wizard_event &) = delete;
  wizard_event &operator=(const wizard_event &) = delete;
  ~wizard_event() {
    if (handle_) CloseHandle(handle_);
  }
  HANDLE handle() const { return handle_; }
  void reset() const {
    if (handle_) ResetEvent(handle_);
  }

 private:
  HANDLE handle_;
};

class event_sink {
 public:
  // Null detaches.
  void attach(IDispatch *sink);
  bool in_handler() const { return depth_.load() > 0; }
  // Calls the sink, if any, with the three arguments of a pad event; the
  // sink is held for the length of the call, so it may detach itself. What
  // the sink answers does not concern the pad.
  void fire(IDispatch *control, std::u16string_view id, const VARIANT &value);

 private:
  std::mutex mutex_;
  com_ptr<IDispatch> sink_;
  std::atomic<int> depth_{0};  // calls in progress (a handler may cause another event)
};

}  // namespace quillmere::components::wizard
