// The capture window's content: its layout, its drawing with Cairo, how
// pointer and keys become strokes and an outcome, and the wait for it.
#include "capture_window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillmere::components::signature {

namespace {

// Draws a signing pad and turns pointer and key input into strokes and one outcome. One fixed
// layout serves both drawing and hit testing. Pointer and key callbacks change the strokes, the
// armed button and the message under one mutex, then ask for a redraw once it is released. The
// first outcome to arrive is final and sets an event; the waiting loop sleeps on that event,
// dispatches the thread's messages meanwhile, and reads the outcome back.
constexpr double area_pixels_per_inch = 100;
constexpr double margin = 30;
constexpr double line_height = 20;
constexpr double button_width = 100, button_height = 32;

// With the pad of 5000 by 2000 units the area is 500 by 200 pixels at (30, 90), so the window is
// 560 wide. Below it the message baseline is 90 + 200 + 24 = 314 and the buttons start at 330,
// with Clear at x 30, Cancel at 320 and OK at 430. The height is 330 + 32 + 15 = 377.
capture_layout make_layout() {
  capture_layout l{};
  const double area_w = capture_pad::width * area_pixels_per_inch / capture_pad::resolution;
  const double area_h = capture_pad::height * area_pixels_per_inch / capture_pad::resolution;
  l.width = area_w + 2 * margin;
  l.signing_area = {margin, margin + 3 * line_height, area_w, area_h};
  l.message_baseline = l.signing_area.y + area_h + 24;
  const double buttons_y = l.message_baseline + 16;
  l.clear = {margin, buttons_y, button_width, button_height};
  l.cancel = {l.width - margin - 2 * button_width - 10, buttons_y, button_width, button_height};
  l.ok = {l.width - margin - button_width, buttons_y, button_width, button_height};
  l.height = buttons_y + button_height + margin / 2;
  return l;
}

void fill_box(cairo_t *cr, const window_box &b, double r, double g, double bl) {
  cairo_set_source_rgb(cr, r, g, bl);
  cairo_rectangle(cr, b.x, b.y, b.width, b.height);
  cairo_fill(cr);
}

void show_text(cairo_t *cr, double x, double baseline, const std::string &text) {
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text.c_str());
}

void draw_button(cairo_t *cr, const window_box &b, const char *label, bool pressed) {
  const double shade = pressed ? 0.70 : 0.86;
  fill_box(cr, b, shade, shade, shade);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  cairo_set_line_width(cr, 1);
  // The half-pixel inset puts a line one unit wide on whole pixels at scale 1, inside the box and
  // not smeared over two rows.
  cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.width - 1, b.height - 1);
  cairo_stroke(cr);
  cairo_text_extents_t te{};
  cairo_text_extents(cr, label, &te);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Centres the inked extents, not the origin: the bearings are the offset from the origin to the
  // ink. A label 10 high with a y bearing of -10 in a button 32 high gets its baseline at 11 + 10
  // = 21 below the top.
  show_text(cr, b.x + (b.width - te.width) / 2 - te.x_bearing, b.y + (b.height - te.height) / 2 - te.y_bearing, label);
}

}  // namespace

// Built once, on first use, and constant afterwards, so it is read without the window's lock.
const capture_layout &capture_window_layout() {
  static const capture_layout layout = make_layout();
  return layout;
}

std::shared_ptr<capture_window> capture_window::make(capture_texts texts) {
  // Manual reset keeps the event set, so a wait that begins after the outcome is known still
  // returns at once.
  jni::win_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return nullptr;
  return std::make_shared<capture_window>(std::move(texts), std::move(event));
}

capture_window::capture_window(capture_texts texts, jni::win_handle event)
    : texts_(std::move(texts)), event_(std::move(event)) {
  ink_.pad_width = capture_pad::width;
  ink_.pad_height = capture_pad::height;
  ink_.pad_resolution = capture_pad::resolution;
  ink_.channels = ink::channel_time;
}

capture_outcome capture_window::outcome() const {
  std::lock_guard g(lock_);
  return outcome_;
}

// Returns a copy made under the lock, which later input cannot change.
ink::ink capture_window::strokes() const {
  std::lock_guard g(lock_);
  return ink_;
}

std::string capture_window::message() const {
  std::lock_guard g(lock_);
  return message_;
}

void capture_window::attach(desktop::window *shown) {
  std::lock_guard g(lock_);
  shown_ = shown;
}

void capture_window::time_out() {
  std::lock_guard g(lock_);
  settle_locked(capture_outcome::timed_out);
}

std::string capture_window::title() const { return "Sign here"; }

void capture_window::preferred_size(double &width, double &height) const {
  width = capture_window_layout().width;
  height = capture_window_layout().height;
}

void capture_window::draw(cairo_t *cr, double, double) {
  const capture_layout &l = capture_window_layout();
  // Held for the whole drawing, so strokes and message cannot change halfway through.
  std::lock_guard g(lock_);
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  cairo_set_source_rgb(cr, 0, 0, 0);
  double baseline = margin;
  for (const std::string *line : {&texts_.who, &texts_.why, &texts_.date}) {
    if (!line->empty()) show_text(cr, margin, baseline, *line);
    // An empty text still takes its row: the baselines stay at 30, 50 and 70, above the area's top
    // at 90.
    baseline += line_height;
  }

  const window_box &a = l.signing_area;
  fill_box(cr, a, 1, 1, 1);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, a.x + 0.5, a.y + 0.5, a.width - 1, a.height - 1);
  cairo_stroke(cr);
  cairo_move_to(cr, a.x + 20, a.y + a.height * 0.75 + 0.5);  // the line to sign on
  cairo_line_to(cr, a.x + a.width - 20, a.y + a.height * 0.75 + 0.5);
  cairo_stroke(cr);

  cairo_rectangle(cr, a.x, a.y, a.width, a.height);
  // Keeps round caps and thick lines written at the edge from spilling over the frame.
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0, 0, 0.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const bool pressure = ink_.channels & ink::channel_pressure;
  const double sx = a.width / capture_pad::width, sy = a.height / capture_pad::height;
  for (const ink::stroke &s : ink_.strokes) {
    for (size_t i = 0; i < s.points.size(); ++i) {
      const ink::pen_point &p = s.points[i];
      const ink::pen_point &from = i ? s.points[i - 1] : p;
      // Each segment is stroked by itself because its width follows its end point's pressure: 0.5
      // gives 1.25, while 0.2 would give 0.5 and is raised to 0.8.
      cairo_set_line_width(cr, std::max(0.8, 2.5 * (pressure ? p.pressure : 1.0)));
      cairo_move_to(cr, a.x + from.x * sx, a.y + from.y * sy);
      cairo_line_to(cr, a.x + p.x * sx, a.y + p.y * sy);  // a lone point: a round dot
      cairo_stroke(cr);
    }
  }
  // Without this the message and the buttons, which lie below the area, would be clipped away.
  cairo_reset_clip(cr);

  if (!message_.empty()) {
    cairo_set_source_rgb(cr, 0.75, 0, 0);
    show_text(cr, margin, l.message_baseline, message_);
  }
  draw_button(cr, l.clear, "Clear", armed_ == action::clear);
  draw_button(cr, l.cancel, "Cancel", armed_ == action::cancel);
  draw_button(cr, l.ok, "OK", armed_ == action::ok);
  cairo_restore(cr);
}

void capture_window::on_pointer(const desktop::pointer_event &e) {
  const capture_layout &l = capture_window_layout();
  bool redraw = false;
  {
    std::lock_guard g(lock_);
    if (outcome_ != capture_outcome::pending) return;
    using kind = desktop::pointer_event::kind;
    if (e.what == kind::press) {
      if (l.signing_area.contains(e.x, e.y) && ink_.strokes.size() < ink::max_strokes) {
        ink_.strokes.emplace_back();
        pen_down_ = true;
        message_.clear();  // writing answers the refusal
        add_point_locked(e);
      } else if (l.ok.contains(e.x, e.y)) {
        armed_ = action::ok;
      } else if (l.clear.contains(e.x, e.y)) {
        armed_ = action::clear;
      } else if (l.cancel.contains(e.x, e.y)) {
        armed_ = action::cancel;
      }
      redraw = true;
    } else if (pen_down_) {
      add_point_locked(e);
      if (e.what == kind::release) pen_down_ = false;
      redraw = true;
    } else if (e.what == kind::release && armed_ != action::none) {
      // A button acts when the pointer is let go over the one it pressed.
      const action pressed = std::exchange(armed_, action::none);
      const window_box &b = pressed == action::ok ? l.ok : pressed == action::clear ? l.clear : l.cancel;
      if (b.contains(e.x, e.y)) press_locked(pressed);
      redraw = true;
    }
  }
  if (redraw) redraw_outside_lock();
}

void capture_window::on_key(desktop::key k) {
  bool redraw = false;
  {
    std::lock_guard g(lock_);
    switch (k) {
      case desktop::key::enter: redraw = press_locked(action::ok); break;
      case desktop::key::escape: redraw = press_locked(action::cancel); break;
      case desktop::key::erase: redraw = press_locked(action::clear); break;
      case desktop::key::other: break;
    }
  }
  if (redraw) redraw_outside_lock();
}

void capture_window::on_close_request() {
  std::lock_guard g(lock_);
  settle_locked(capture_outcome::cancelled);
}

void capture_window::on_display_lost() {
  std::lock_guard g(lock_);
  settle_locked(capture_outcome::display_lost);
}

bool capture_window::press_locked(action a) {
  // Keys come here without a check of their own, so this is what ignores them once an outcome is
  // known.
  if (outcome_ != capture_outcome::pending) return false;
  switch (a) {
    case action::ok:
      if (points_ == 0) {
        message_ = empty_signature_message;  // refused: the window stays
        return true;
      }
      return settle_locked(capture_outcome::signed_in);
    case action::clear:
      ink_.strokes.clear();
      ink_.channels &= ~uint32_t(ink::channel_pressure);
      points_ = 0;
      // Ends a stroke still being written when Clear comes from the keyboard; further moves then
      // add nothing until the next press.
      pen_down_ = false;
      message_.clear();
      return true;
    case action::cancel: return settle_locked(capture_outcome::cancelled);
    case action::none: break;
  }
  return false;
}

bool capture_window::settle_locked(capture_outcome o) {
  if (outcome_ != capture_outcome::pending) return false;  // the first outcome stands
  outcome_ = o;
  pen_down_ = false;
  armed_ = action::none;
  SetEvent(event_.get());
  return false;  // the window goes; nothing more to draw
}

void capture_window::add_point_locked(const desktop::pointer_event &e) {
  // Points past the limit are dropped while the earlier ones stay; the second test protects the
  // back() below.
  if (points_ >= ink::max_points || ink_.strokes.empty()) return;  // bounded, as every reader of ink is
  if (!have_first_time_) {
    have_first_time_ = true;
    first_time_ms_ = e.time_ms;
  }
  const window_box &a = capture_window_layout().signing_area;
  ink::pen_point p;
  // Scales to pad units: x 280 is (280 - 30) / 500 = 0.5, or 2500. A pen dragged outside is held
  // to the edge, so x 600 gives 5000.
  p.x = std::clamp((e.x - a.x) / a.width, 0.0, 1.0) * capture_pad::width;
  p.y = std::clamp((e.y - a.y) / a.height, 0.0, 1.0) * capture_pad::height;
  p.time_ms = e.time_ms - first_time_ms_;  // the server's clock wraps: unsigned difference
  // A negative or non-finite pressure counts as not reported. One reported value turns the channel
  // on for the whole ink, until Clear.
  if (e.pressure >= 0 && std::isfinite(e.pressure)) {
    p.pressure = static_cast<float>(std::min(e.pressure, 1.0));
    ink_.channels |= ink::channel_pressure;
  }
  ink_.strokes.back().points.push_back(p);
  ++points_;
}

// Takes the pointer under the lock but calls redraw() without it: draw() locks the same
// non-recursive mutex and would deadlock if run from within that call.
void capture_window::redraw_outside_lock() {
  desktop::window *shown = nullptr;
  {
    std::lock_guard g(lock_);
    shown = shown_;
  }
  // Callbacks run before close() returns and the caller detaches before
  // closing, so the window is alive here.
  if (shown) shown->redraw();
}

capture_outcome wait_for_outcome(capture_window &content, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  const HANDLE done = content.outcome_event();
  for (;;) {
    DWORD wait = INFINITE;
    if (timeout_ms) {
      const ULONGLONG now = GetTickCount64();
      // Worked out afresh each round, so dispatched messages do not extend the limit: with 5000 ms
      // allowed and a message after 1200, 3800 remain.
      wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    // MWMO_INPUTAVAILABLE also wakes for messages already seen but left in the queue, which would
    // otherwise not end the wait.
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &done, wait, QS_ALLINPUT | QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 + 1) {
      MSG m;
      // Empties the queue before waiting again; an outcome settled by a dispatched message is
      // found by the next wait, as the event stays set.
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {  // the thread is ending: the capture ends unsigned, the quit stays
          PostQuitMessage(static_cast<int>(m.wParam));
          // Cancels only a capture still pending; one already signed keeps that outcome.
          content.on_close_request();
          return content.outcome();
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      continue;
    }
    if (woke == WAIT_TIMEOUT) content.time_out();
    else if (woke != WAIT_OBJECT_0) content.on_close_request();  // a failed wait never hangs the capture
    // Read back rather than assumed from the wake reason: a signature that arrives just before
    // time_out() takes the lock wins over the timeout.
    return content.outcome();
  }
}

}  // namespace quillmere::components::signature
