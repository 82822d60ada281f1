// The capture window's content: a signing area scaled from the capture's
// pad, who and why, the date, and the OK, Clear and Cancel buttons. Pointer
// strokes in the area become pen strokes in pad units; the first outcome
// (signed, cancelled, timed out, display lost) is kept and sets a layer event
// that the capturing apartment waits on. Nothing of COM here, so that it can
// be driven and drawn on its own.
#pragma once
#include <windows.h>

#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>

#include "desktop.h"
#include "model/ink.h"
#include "quillmere/jni/handle.h"

namespace quillmere::components::signature {

// The pad a window capture writes on: 5 by 2 inches at 1000 units an inch,
// drawn 100 pixels an inch at scale 1.
struct capture_pad {
  static constexpr uint32_t width = 5000;
  static constexpr uint32_t height = 2000;
  static constexpr uint32_t resolution = 1000;
};

enum class capture_outcome { pending, signed_in, cancelled, timed_out, display_lost };

struct capture_texts {
  std::string who;   // UTF-8; empty: not shown
  std::string why;
  std::string date;  // as shown, e.g. "2026-12-25"
};

// A rectangle in window pixels at scale 1.
struct window_box {
  double x, y, width, height;
  bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// Where everything sits, at scale 1.
struct capture_layout {
  double width, height;
  window_box signing_area, ok, clear, cancel;
  double message_baseline;
};
const capture_layout &capture_window_layout();

// The line shown when OK is pressed with nothing written.
inline constexpr char empty_signature_message[] = "Nothing is signed yet: sign in the box, or press Cancel.";

class capture_window final : public desktop::window_content {
 public:
  // Null when the layer cannot make the outcome's event.
  static std::shared_ptr<capture_window> make(capture_texts texts);

  // Set (manual reset) once the outcome is known; owned by this content.
  HANDLE outcome_event() const { return event_.get(); }
  capture_outcome outcome() const;
  // The strokes written, in pad units, with the pad's extent: the signature
  // once the outcome is signed_in.
  ink::ink strokes() const;
  // The line shown under the area (empty for none).
  std::string message() const;

  // The window asked to redraw after a change; null: none (the content
  // drawn on its own). The caller detaches it before closing that window.
  void attach(desktop::window *shown);
  // The capture's time is up: the outcome becomes timed_out unless one is
  // known already. Any thread.
  void time_out();

  // desktop::window_content
  std::string title() const override;
  void preferred_size(double &width, double &height) const override;
  void draw(cairo_t *cr, double width, double height) override;
  void on_pointer(const desktop::pointer_event &e) override;
  void on_key(desktop::key k) override;
  void on_close_request() override;
  void on_display_lost() override;

  explicit capture_window(capture_texts texts, jni::win_handle event);

 private:
  enum class action { none, ok, clear, cancel };
  // Under the lock: what pressing a button does; true when a redraw is due.
  bool press_locked(action a);
  bool settle_locked(capture_outcome o);
  void add_point_locked(const desktop::pointer_event &e);
  void redraw_outside_lock();

  const capture_texts texts_;
  const jni::win_handle event_;
  mutable std::mutex lock_;
  capture_outcome outcome_ = capture_outcome::pending;
  ink::ink ink_;
  size_t points_ = 0;
  bool pen_down_ = false;
  bool have_first_time_ = false;
  uint32_t first_time_ms_ = 0;
  action armed_ = action::none;  // the button pressed and not yet released
  std::string message_;
  desktop::window *shown_ = nullptr;
};

// The content's outcome, dispatching the calling thread's messages meanwhile
// (an apartment's thread keeps serving other peers' calls); after
// `timeout_ms` (0: no limit) the capture times out. A WM_QUIT met while
// waiting ends the capture as cancelled and is posted again for the
// thread's own loop.
capture_outcome wait_for_outcome(capture_window &content, DWORD timeout_ms);

}  // namespace quillmere::components::signature
