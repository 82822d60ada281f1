// The about box: a window of the desktop thread that sets a layer event
// when it is done with, while the calling thread waits on that event and
// dispatches its messages (calls into its apartment are messages).
#include "about_box.h"

#include <windows.h>

#include <sstream>
#include <utility>
#include <vector>

#include "desktop.h"
#include "quillmere/jni/handle.h"

namespace quillmere::components::desktop {
namespace {

constexpr double box_width = 420, box_height = 170, margin = 20;

class about_content final : public window_content {
 public:
  about_content(about_text text, HANDLE closed) : text_(std::move(text)), closed_(closed) {}
  std::string title() const override { return "About " + text_.product; }
  void preferred_size(double &width, double &height) const override {
    width = box_width;
    height = box_height;
  }
  void draw(cairo_t *cr, double width, double height) override {
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 17);
    double y = margin + 17;
    show_line(cr, text_.product, y);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    y += 26;
    show_line(cr, "Version " + text_.version, y);
    y += 26;
    for (const auto &line : wrapped(cr, text_.licence, width - 2 * margin)) {
      show_line(cr, line, y);
      y += 18;
    }
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_set_font_size(cr, 11);
    show_line(cr, "A click, Enter or Escape closes this box.", height - margin);
  }
  void on_pointer(const pointer_event &e) override {
    // The release ends the click, so that it does not reach a window below.
    if (e.what == pointer_event::kind::press) pressed_ = true;
    if (e.what == pointer_event::kind::release && pressed_) done();
  }
  void on_key(key k) override {
    if (k == key::enter || k == key::escape) done();
  }
  void on_close_request() override { done(); }
  void on_display_lost() override { done(); }

 private:
  void done() { SetEvent(closed_); }
  static void show_line(cairo_t *cr, const std::string &line, double y) {
    cairo_move_to(cr, margin, y);
    cairo_show_text(cr, line.c_str());
  }
  // Words to lines no wider than `width`.
  static std::vector<std::string> wrapped(cairo_t *cr, const std::string &text, double width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
      const std::string longer = line.empty() ? word : line + " " + word;
      cairo_text_extents_t extents;
      cairo_text_extents(cr, longer.c_str(), &extents);
      if (!line.empty() && extents.x_advance > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  const about_text text_;
  const HANDLE closed_;  // owned by show_about_box, which outlives the window
  bool pressed_ = false;
};

// Waits for `done`, dispatching the thread's messages; a WM_QUIT ends the
// wait and stays posted for the thread's own loop.
void wait_dispatching(HANDLE done) {
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT | QS_ALLPOSTMESSAGE,
                                                    MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0 + 1) return;  // done, or the wait failed
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace

bool show_about_box(const about_text &text, uint64_t over_window, std::string &error) {
  if (!display_available()) {
    error = "there is no display to show the about box on";
    return false;
  }
  jni::win_handle closed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!closed) {
    error = "cannot make the about box's event";
    return false;
  }
  window_placement where;
  where.over_window = over_window;
  auto box = open_window(std::make_shared<about_content>(text, closed.get()), where, error);
  if (!box) return false;
  wait_dispatching(closed.get());
  box->close();
  return true;
}

}  // namespace quillmere::components::desktop
