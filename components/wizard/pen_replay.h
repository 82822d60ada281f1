// Pen input played to the pad: the strokes of an InkML document (read by
// the shared InkML room), queued, and handed one per tick of a timer of a
// message-only window of the control's thread, so that each arrives on the
// apartment thread as the pad's own pen would, between its other calls.
// The gap between strokes comes from the time channel when the document
// has one (clamped to 0..1000 ms), else from a fixed interval.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "model/ink.h"

namespace quillmere::components::wizard {

class pen_replay {
 public:
  // on_stroke runs for each stroke on the window's thread, with owner held
  // for the length of the tick (the handler may release the last other
  // reference to it).
  using stroke_handler = std::function<void(const quillmere::ink::stroke &stroke, uint32_t channels)>;
  pen_replay(IUnknown *owner, stroke_handler on_stroke);
  pen_replay(const pen_replay &) = delete;
  pen_replay &operator=(const pen_replay &) = delete;
  ~pen_replay();

  // Replaces what is queued by the document's strokes; empty text queues
  // nothing. Refused (the queue unchanged): the reader's error with the line
  // and column of the fault.
  std::string set_document(std::u16string_view inkml);
  // The strokes not yet replayed, as an InkML document; empty when none.
  std::u16string pending_document() const;
  void discard();

  void set_interval(UINT milliseconds);
  UINT interval() const;

  // Starts ticking (while anything is queued); stop keeps the queue.
  // False when the timer's window cannot be made.
  bool start();
  void stop();

  // Unregisters the timer window's class when the module goes.
  static void unregister_window_class();

 private:
  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void tick();
  bool schedule_locked();  // the timer for the next stroke, mutex held

  IUnknown *const owner_;  // not owned: the replay is the owner's member
  const stroke_handler on_stroke_;
  mutable std::mutex mutex_;
  std::deque<quillmere::ink::stroke> queued_;
  uint32_t channels_ = 0;
  uint32_t pad_width_ = 0, pad_height_ = 0, pad_resolution_ = 0;
  UINT interval_ = 10;
  bool running_ = false;
  uint32_t last_end_time_ = 0;  // time of the last replayed point (time channel)
  bool replayed_any_ = false;
  HWND window_ = nullptr;
};

// The gap before a stroke given the end of the one before, from the time
// channel: clamped to 0..1000 milliseconds.
UINT gap_between(uint32_t previous_end_ms, uint32_t next_start_ms);

}  // namespace quillmere::components::wizard
