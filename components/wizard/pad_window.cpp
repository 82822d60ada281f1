// The pad's window: its content drawn and fed on the desktop thread, its
// inputs carried to the control's thread by a posted message.
#include "pad_window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "../common/com_ptr.h"
#include "../common/module.h"
#include "../common/utf8.h"
#include "desktop.h"
#include "render.h"

namespace quillmere::components::wizard {

// The window's content. Every desktop callback runs on the desktop thread;
// show() and attach() come from the control's thread.
class pad_window_content final : public desktop::window_content {
 public:
  pad_window_content(pad_view view, std::shared_ptr<pad_mailbox> mailbox);

  // The picture to show (pad size), with the strokes handled in it so far:
  // strokes up to that number stop being drawn on their own.
  void show(std::shared_ptr<const render::image> picture, uint64_t strokes_handled);
  // The window to ask for redraws; null before its owner closes it.
  void attach(desktop::window *shown);

  std::string title() const override;
  void preferred_size(double &width, double &height) const override;
  void draw(cairo_t *cr, double width, double height) override;
  void on_pointer(const desktop::pointer_event &e) override;
  void on_key(desktop::key k) override;
  void on_text(const std::string &typed) override;
  void on_close_request() override;
  void on_display_lost() override;

 private:
  void add_point_locked(const desktop::pointer_event &e);

  const pad_view view_;
  const std::shared_ptr<pad_mailbox> mailbox_;
  mutable std::mutex lock_;
  std::shared_ptr<const render::image> picture_;
  std::deque<pad_stroke> unhandled_;  // finished, not yet in the picture
  pad_stroke writing_;
  bool pen_down_ = false;
  bool has_pressure_ = true;  // every point so far came with a pressure
  uint64_t strokes_ = 0;  // finished in this window
  std::size_t points_ = 0;
  uint32_t first_time_ms_ = 0;
  double across_, down_;  // window pixels (scale 1) per pad pixel, as last drawn
  desktop::window *shown_ = nullptr;
};

namespace {

constexpr char16_t window_class_name[] = u"QmWiz.PadWindow";
constexpr UINT input_message = WM_APP + 0x51;
constexpr int32_t live_ink_color = 0x1A237E;  // the pad's own ink, until the pad has drawn the stroke
constexpr double live_ink_width = 2.0;

LPCWSTR class_name() { return reinterpret_cast<LPCWSTR>(window_class_name); }

void set_color(cairo_t *cr, int32_t rgb) {
  cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void draw_polyline(cairo_t *cr, const quillmere::ink::stroke &s) {
  if (s.points.empty()) return;
  cairo_move_to(cr, s.points.front().x, s.points.front().y);
  for (const auto &p : s.points) cairo_line_to(cr, p.x, p.y);
  if (s.points.size() == 1) cairo_line_to(cr, s.points.front().x + 0.01, s.points.front().y);
  cairo_stroke(cr);
}

}  // namespace

void pad_mailbox::attach(HWND target, UINT message) {
  std::lock_guard guard(mutex_);
  target_ = target;
  message_ = message;
}

void pad_mailbox::detach() {
  std::lock_guard guard(mutex_);
  target_ = nullptr;
  waiting_.clear();
}

bool pad_mailbox::post(pad_input input) {
  std::lock_guard guard(mutex_);
  if (!target_ || waiting_.size() >= max_waiting_inputs) return false;
  waiting_.push_back(std::move(input));
  // One message per input; a lost post leaves the input for the next one.
  PostMessageW(target_, message_, 0, 0);
  return true;
}

std::deque<pad_input> pad_mailbox::take() {
  std::lock_guard guard(mutex_);
  return std::exchange(waiting_, {});
}

pad_window_content::pad_window_content(pad_view view, std::shared_ptr<pad_mailbox> mailbox)
    : view_(view), mailbox_(std::move(mailbox)), across_(view.zoom > 0 ? view.zoom : 1), down_(across_) {}

void pad_window_content::show(std::shared_ptr<const render::image> picture, uint64_t strokes_handled) {
  std::lock_guard guard(lock_);
  picture_ = std::move(picture);
  while (!unhandled_.empty() && unhandled_.front().number <= strokes_handled) unhandled_.pop_front();
  if (shown_) shown_->redraw();
}

void pad_window_content::attach(desktop::window *shown) {
  std::lock_guard guard(lock_);
  shown_ = shown;
}

std::string pad_window_content::title() const { return "Quillmere pad"; }

void pad_window_content::preferred_size(double &width, double &height) const {
  width = view_.width * view_.zoom;
  height = view_.height * view_.zoom;
}

void pad_window_content::draw(cairo_t *cr, double width, double height) {
  std::lock_guard guard(lock_);
  if (!view_.width || !view_.height || !(width > 0) || !(height > 0)) return;
  // The zoom, as the window came out (the room bounds a window's size).
  across_ = width / view_.width;
  down_ = height / view_.height;
  cairo_scale(cr, across_, down_);
  if (picture_ && *picture_) {
    cairo_set_source_surface(cr, picture_->surface(), 0, 0);
    cairo_paint(cr);
  }
  // What the person writes shows at once; the pad's own drawing of a stroke
  // replaces it once the pad has taken the stroke.
  set_color(cr, live_ink_color);
  cairo_set_line_width(cr, live_ink_width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const pad_stroke &s : unhandled_) draw_polyline(cr, s.stroke);
  if (pen_down_) draw_polyline(cr, writing_.stroke);
}

void pad_window_content::add_point_locked(const desktop::pointer_event &e) {
  // Bounded as every reader of ink is: the rest of a long stroke is dropped.
  if (writing_.stroke.points.size() >= max_stroke_points || points_ >= quillmere::ink::max_points) return;
  ++points_;
  quillmere::ink::pen_point p;
  // Points that leave the window are held at the pad's edges.
  p.x = std::clamp(e.x / across_, 0.0, double(view_.width) - 1);
  p.y = std::clamp(e.y / down_, 0.0, double(view_.height) - 1);
  if (e.pressure >= 0) p.pressure = static_cast<float>(e.pressure);
  else has_pressure_ = false;
  if (writing_.stroke.points.empty()) first_time_ms_ = e.time_ms;
  p.time_ms = e.time_ms - first_time_ms_;
  writing_.stroke.points.push_back(p);
}

void pad_window_content::on_pointer(const desktop::pointer_event &e) {
  using kind = desktop::pointer_event::kind;
  std::lock_guard guard(lock_);
  if (e.what == kind::press && !pen_down_) {
    if (strokes_ >= quillmere::ink::max_strokes) return;  // the window takes no more
    pen_down_ = true;
    has_pressure_ = true;
    writing_ = {};
    add_point_locked(e);
  } else if (pen_down_ && e.what != kind::press) {
    add_point_locked(e);
    if (e.what == kind::release) {
      pen_down_ = false;
      writing_.channels = quillmere::ink::channel_time | (has_pressure_ ? uint32_t(quillmere::ink::channel_pressure) : 0u);
      writing_.number = ++strokes_;
      if (mailbox_->post(writing_)) unhandled_.push_back(std::move(writing_));
      writing_ = {};
    }
  } else {
    return;
  }
  if (shown_) shown_->redraw();
}

void pad_window_content::on_key(desktop::key k) {
  if (k == desktop::key::erase) mailbox_->post(pad_typing{u"\b"});
}

void pad_window_content::on_text(const std::string &typed) { mailbox_->post(pad_typing{utf16_of(typed)}); }

void pad_window_content::on_close_request() { mailbox_->post(pad_window_end::closed_by_user); }

void pad_window_content::on_display_lost() { mailbox_->post(pad_window_end::display_lost); }

pad_window::pad_window(IUnknown *owner, input_handler on_input) : owner_(owner), on_input_(std::move(on_input)) {}

pad_window::~pad_window() {
  close();
  if (!listener_) return;
  SetWindowLongPtrW(listener_, GWLP_USERDATA, 0);
  DestroyWindow(listener_);
}

bool pad_window::open(const pad_view &view, std::shared_ptr<const render::image> picture, std::string &error) {
  if (content_) return true;
  if (!desktop::display_available()) {
    error = "there is no display";
    return false;
  }
  if (!listener_) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &pad_window::window_procedure;
    wc.hInstance = module_handle();
    wc.lpszClassName = class_name();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      error = "the window's listener class could not be registered";
      return false;
    }
    listener_ = CreateWindowExW(0, class_name(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module_handle(), nullptr);
    if (!listener_) {
      error = "the window's listener could not be made";
      return false;
    }
    SetWindowLongPtrW(listener_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  auto mailbox = std::make_shared<pad_mailbox>();
  mailbox->attach(listener_, input_message);
  auto content = std::make_shared<pad_window_content>(view, mailbox);
  content->show(std::move(picture), handled_);
  auto shown = desktop::open_window(content, {}, error);
  if (!shown) {
    mailbox->detach();
    return false;
  }
  content->attach(shown.get());
  mailbox_ = std::move(mailbox);
  content_ = std::move(content);
  shown_.reset(shown.release());
  return true;
}

void pad_window::show(std::shared_ptr<const render::image> picture) {
  if (content_) content_->show(std::move(picture), handled_);
}

void pad_window::close() {
  if (!content_) return;
  mailbox_->detach();
  content_->attach(nullptr);
  shown_->close();  // no callback of the content runs after this
  shown_.reset();
  content_.reset();
  mailbox_.reset();
}

void pad_window::deliver() {
  const std::shared_ptr<pad_mailbox> mailbox = mailbox_;
  if (!mailbox) return;  // closed meanwhile: what was posted is dropped
  for (pad_input &input : mailbox->take()) {
    if (mailbox_ != mailbox) return;  // a handler closed the window
    on_input_(std::move(input));
  }
}

LRESULT CALLBACK pad_window::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == input_message) {
    auto *self = reinterpret_cast<pad_window *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return 0;
    self->owner_->AddRef();
    const auto held = com_ptr<IUnknown>::adopt(self->owner_);  // the window lives as long as its owner
    self->deliver();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void pad_window::close_shown::operator()(desktop::window *shown) const noexcept { delete shown; }

bool pad_window::display_exists() { return desktop::display_available(); }

void pad_window::unregister_window_class() { UnregisterClassW(class_name(), module_handle()); }

}  // namespace quillmere::components::wizard
