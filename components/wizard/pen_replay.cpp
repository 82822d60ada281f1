// The replay's timer: one stroke a WM_TIMER. The timer is killed before a
// stroke is handed on and set again afterwards, so a handler that runs a
// message loop of its own never sees the next stroke inside it.
#include "pen_replay.h"

#include <algorithm>
#include <utility>

#include "../common/com_ptr.h"
#include "../common/module.h"
#include "../common/utf8.h"
#include "inkml.h"

namespace quillmere::components::wizard {

namespace {

// SetTimer with an id the window already uses replaces that timer, so scheduling again never
// leaves two running.
constexpr UINT_PTR replay_timer = 1;
constexpr char16_t window_class_name[] = u"QmWiz.PenReplay";
// Counted in UTF-16 units, 16,777,216 of them; set_document refuses more before it converts or
// parses anything.
constexpr size_t max_document_units = 16u << 20;

LPCWSTR class_name() { return reinterpret_cast<LPCWSTR>(window_class_name); }

bool register_window_class(WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = module_handle();
  wc.lpszClassName = class_name();
  // The module's own class: made once, and again after the module came back.
  return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

// The comparison comes before the subtraction because unsigned values would wrap. With a stroke
// ending at 1200, a next start of 1450 waits 250 ms, 5000 is cut to 1000, and 900 gives 0.
UINT gap_between(uint32_t previous_end_ms, uint32_t next_start_ms) {
  if (next_start_ms <= previous_end_ms) return 0;
  return std::min<uint32_t>(next_start_ms - previous_end_ms, 1000);
}

pen_replay::pen_replay(IUnknown *owner, stroke_handler on_stroke) : owner_(owner), on_stroke_(std::move(on_stroke)) {}

pen_replay::~pen_replay() {
  if (!window_) return;
  // Detached first: a window that another thread cannot destroy never
  // reaches this object again.
  KillTimer(window_, replay_timer);
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

// Parses into a local document before taking the lock, so a refused one leaves the queue and its
// settings as they were.
std::string pen_replay::set_document(std::u16string_view inkml) {
  if (inkml.size() > max_document_units) return "the document is longer than 16 Mi characters";
  quillmere::ink::ink read;
  if (!inkml.empty()) {
    auto result = quillmere::ink::read_inkml(utf8_of(inkml));
    if (!result) return result.error;
    read = std::move(*result.value);
  }
  std::lock_guard guard(mutex_);
  queued_.assign(read.strokes.begin(), read.strokes.end());
  // Scheduling reads a stroke's first point and tick its last, so a stroke without points must
  // never reach the queue.
  std::erase_if(queued_, [](const quillmere::ink::stroke &s) { return s.points.empty(); });
  channels_ = read.channels;
  pad_width_ = read.pad_width;
  pad_height_ = read.pad_height;
  pad_resolution_ = read.pad_resolution;
  // last_end_time_ belongs to the old document, so the new one's first stroke waits the fixed
  // interval instead.
  replayed_any_ = false;
  if (running_) schedule_locked();
  return {};
}

// Copies the queue under the lock and writes the InkML after releasing it, so a long document
// doesn't hold up the other methods.
std::u16string pen_replay::pending_document() const {
  quillmere::ink::ink rest;
  {
    std::lock_guard guard(mutex_);
    if (queued_.empty()) return {};
    rest.strokes.assign(queued_.begin(), queued_.end());
    rest.channels = channels_;
    rest.pad_width = pad_width_;
    rest.pad_height = pad_height_;
    rest.pad_resolution = pad_resolution_;
  }
  return utf16_of(quillmere::ink::write_inkml(rest));
}

void pen_replay::discard() {
  std::lock_guard guard(mutex_);
  queued_.clear();
  if (window_) KillTimer(window_, replay_timer);
}

void pen_replay::set_interval(UINT milliseconds) {
  std::lock_guard guard(mutex_);
  interval_ = milliseconds;
}

UINT pen_replay::interval() const {
  std::lock_guard guard(mutex_);
  return interval_;
}

// The window is made on the first call and kept until destruction. It belongs to the thread making
// that call, whose message loop then delivers the ticks.
bool pen_replay::start() {
  std::lock_guard guard(mutex_);
  if (!window_) {
    if (!register_window_class(&pen_replay::window_procedure)) return false;
    window_ = CreateWindowExW(0, class_name(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module_handle(), nullptr);
    if (!window_) return false;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  running_ = true;
  return schedule_locked();
}

// The queue, last_end_time_ and replayed_any_ stay, so a later start goes on with the next stroke
// and its gap.
void pen_replay::stop() {
  std::lock_guard guard(mutex_);
  running_ = false;
  if (window_) KillTimer(window_, replay_timer);
}

bool pen_replay::schedule_locked() {
  if (!window_) return false;
  // Having nothing to replay counts as success; only a missing window or a refused timer returns
  // false.
  if (queued_.empty()) {
    KillTimer(window_, replay_timer);
    return true;
  }
  UINT wait = interval_;
  // The time channel gives a gap only once a stroke of this document has been replayed; before
  // that, interval_ applies.
  const bool timed = (channels_ & quillmere::ink::channel_time) && replayed_any_;
  if (timed) wait = gap_between(last_end_time_, queued_.front().points.front().time_ms);
  return SetTimer(window_, replay_timer, wait, nullptr) != 0;
}

void pen_replay::tick() {
  quillmere::ink::stroke next;
  uint32_t channels = 0;
  {
    std::lock_guard guard(mutex_);
    KillTimer(window_, replay_timer);
    // KillTimer doesn't remove a WM_TIMER already posted, so a tick can still arrive after stop or
    // discard and must find out here.
    if (!running_ || queued_.empty()) return;
    next = std::move(queued_.front());
    queued_.pop_front();
    channels = channels_;
    last_end_time_ = next.points.back().time_ms;
    replayed_any_ = true;
  }
  // Called without the lock: the mutex isn't recursive, and a handler calling stop, discard or
  // set_document would otherwise deadlock.
  on_stroke_(next, channels);
  std::lock_guard guard(mutex_);
  // Read again because the handler may have stopped the replay or replaced the queue.
  if (running_) schedule_locked();
}

LRESULT CALLBACK pen_replay::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == replay_timer) {
    auto *self = reinterpret_cast<pen_replay *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return 0;
    // Without this reference, a handler dropping the last other one would destroy the replay while
    // tick still has mutex_ to lock.
    self->owner_->AddRef();
    const auto held = com_ptr<IUnknown>::adopt(self->owner_);  // the replay lives as long as its owner
    self->tick();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// UnregisterClassW fails while a window of the class exists, so every replay's window must be gone
// first.
void pen_replay::unregister_window_class() { UnregisterClassW(class_name(), module_handle()); }

}  // namespace quillmere::components::wizard
