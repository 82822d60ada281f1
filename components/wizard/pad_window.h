// The pad's window on the X11 display: the screen the pad shows, scaled by
// the zoom (and by the desktop room with the screen's scale), and a person's
// pointer and keys on it as the pad's pen and keypad. The window's content
// runs on the desktop room's thread: it draws the last picture it was given
// and the stroke being written, and hands finished strokes, typed text and
// the window's end to the control's thread through a message to a
// message-only window there, so that the pad's state changes and its events
// fire on that thread, as they do for replayed pen input.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "model/ink.h"

namespace quillmere::render {
class image;
}
namespace quillmere::components::desktop {
class window;
}

namespace quillmere::components::wizard {

// Why the pad's window went away without its owner closing it.
enum class pad_window_end : LONG { closed_by_user = 1, display_lost = 2 };

// What the person did, as the control's thread receives it.
struct pad_stroke {
  quillmere::ink::stroke stroke;  // pad pixels
  uint32_t channels = 0;
  uint64_t number = 0;  // counted from 1 per window
};
struct pad_typing {
  std::u16string text;  // "\b" deletes one
};
using pad_input = std::variant<pad_stroke, pad_typing, pad_window_end>;

class pad_window_content;  // on the desktop thread: pad_window.cpp

// The size a window shows the pad at, in pad pixels and the zoom.
struct pad_view {
  uint32_t width = 0, height = 0;
  double zoom = 1;
};

// Bounds on what one person's window hands over.
inline constexpr std::size_t max_stroke_points = 10000;
inline constexpr std::size_t max_waiting_inputs = 1024;

// The queue between the window's content (desktop thread) and the control's
// thread: each input is queued and a message posted to `target`; once the
// owner has detached, nothing more is queued.
class pad_mailbox {
 public:
  void attach(HWND target, UINT message);
  void detach();
  // False when detached or full (the input is dropped).
  bool post(pad_input input);
  std::deque<pad_input> take();

 private:
  std::mutex mutex_;
  HWND target_ = nullptr;
  UINT message_ = 0;
  std::deque<pad_input> waiting_;
};

// The window as the control owns it, on the control's thread: opening makes
// a message-only window there that hears the content's messages and hands
// each input to `on_input` (with `owner` held meanwhile).
class pad_window {
 public:
  using input_handler = std::function<void(pad_input &&input)>;
  pad_window(IUnknown *owner, input_handler on_input);
  pad_window(const pad_window &) = delete;
  pad_window &operator=(const pad_window &) = delete;
  ~pad_window();

  bool is_open() const { return content_ != nullptr; }
  // Opens the window at the view's size; false with `error` set when there
  // is no display or the room refuses.
  bool open(const pad_view &view, std::shared_ptr<const render::image> picture, std::string &error);
  void show(std::shared_ptr<const render::image> picture);
  void close();
  // The stroke number the control has handled (for show()).
  void handled(uint64_t stroke_number) { handled_ = stroke_number; }

  // DISPLAY names a display that connects.
  static bool display_exists();
  static void unregister_window_class();

 private:
  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void deliver();

  IUnknown *const owner_;  // not owned: the window is the owner's member
  const input_handler on_input_;
  HWND listener_ = nullptr;
  std::shared_ptr<pad_mailbox> mailbox_;
  std::shared_ptr<pad_window_content> content_;
  // Its deleter is defined beside the desktop room's use, so that this header
  // needs none of the room's (Cairo's) declarations.
  struct close_shown {
    void operator()(desktop::window *shown) const noexcept;
  };
  std::unique_ptr<desktop::window, close_shown> shown_;
  uint64_t handled_ = 0;
};

}  // namespace quillmere::components::wizard
