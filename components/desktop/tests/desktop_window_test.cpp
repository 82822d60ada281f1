// The desktop's windows on an Xvfb display of each test's own, driven by
// xdotool: a window opens centred and draws, takes a pointer stroke and
// keys, hears the window manager's close, goes when closed (also from its
// own callback, and from many threads at once); the about box closes with
// a key or a click while its caller keeps dispatching messages; a display
// killed under a window ends it without a hang. The scale from a screen's
// resolution is a table.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "about_box.h"
#include "desktop.h"
#include "scale.h"
#include "support/x_display.h"
#include "x_probe.h"


namespace {

using namespace quillmere::components::desktop;
using namespace std::chrono_literals;
using qmvk_test::find_window;
using qmvk_test::x_probe;

// The colour draw() paints, as 0xRRGGBB: 0.2, 0.6 and 0.4 of 255 are 0x33, 0x99 and 0x66. Change
// both together.
constexpr long fill = 0x339966;  // what the suite's windows show

// A content that records what it hears; its callbacks run on the desktop
// thread, the test waits for them.
class recording final : public window_content {
 public:
  // The size is in unscaled units; on a screen of scale 1.5 the default window is 300 by 150
  // pixels.
  explicit recording(std::string title, double width = 200, double height = 100)
      : title_(std::move(title)), width_(width), height_(height) {}
  std::string title() const override { return title_; }
  void preferred_size(double &width, double &height) const override {
    width = width_;
    height = height_;
  }
  void draw(cairo_t *cr, double, double) override {
    cairo_set_source_rgb(cr, 0.2, 0.6, 0.4);
    cairo_paint(cr);
    note([&] { ++draws; });
  }
  void on_pointer(const pointer_event &e) override { note([&] { pointer.push_back(e); }); }
  void on_key(key k) override {
    // note() has released the lock before on_escape runs, so the hook can close the window without
    // holding the record against the test thread.
    note([&] { keys.push_back(k); });
    if (k == key::escape && on_escape) on_escape();
  }
  void on_close_request() override { note([&] { ++close_requests; }); }
  void on_display_lost() override { note([&] { ++losses; }); }

  // Waits (up to 5 s) until `done` holds of what was heard.
  bool wait_until(const std::function<bool()> &done) {
    // The predicate runs with the lock held and must not take it again, as std::mutex is not
    // recursive. It is tested before the first sleep, so something heard before the call still
    // counts.
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, 5s, done);
  }

  // Guards the events, keys and counters below, which the desktop thread writes and the test
  // thread reads.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<pointer_event> pointer;
  std::vector<key> keys;
  int draws = 0, close_requests = 0, losses = 0;
  std::function<void()> on_escape;  // set before the window opens

 private:
  template <class F>
  void note(F change) {
    // Changes the record and wakes the waiters under one lock, so wait_until cannot miss a change
    // between its test and its sleep.
    std::lock_guard<std::mutex> guard(lock);
    change();
    changed.notify_all();
  }
  std::string title_;
  double width_, height_;
};

std::string run_xdotool(const std::string &arguments) {
  bool ok = false;
  const std::string output = qmvk_test::xdotool(arguments, ok);
  EXPECT_TRUE(ok) << "xdotool " << arguments << ": " << output;
  return output;
}

class DesktopWindow : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a server.
  void SetUp() override { ASSERT_TRUE(display_.started()) << display_.error(); }

  // Opens a window of `content` and finds it on the server.
  std::unique_ptr<window> open(const std::shared_ptr<recording> &content, std::uint64_t &id,
                               const window_placement &where = {}) {
    std::string error;
    auto shown = open_window(content, where, error);
    EXPECT_TRUE(shown) << error;
    // The search is skipped when nothing opened, so a failed open does not wait out find_window's
    // limit. Callers check both the handle and the id, as the expectations here do not stop the
    // test.
    id = shown ? find_window(content->title()) : 0;
    EXPECT_NE(id, 0u) << "no window named " << content->title();
    return shown;
  }
  // Painting happens on another thread, so the pixel is polled up to 100 times, 20 ms apart, about
  // 2 s in all. An unreadable pixel is -1, which never equals the fill.
  bool shows_fill(x_probe &probe, std::uint64_t id, int x, int y) {
    for (int tries = 0; tries < 100; ++tries) {
      if (probe.pixel(id, x, y) == fill) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // A member of the fixture, so it outlives the windows that are local to a test body.
  qmvk_test::virtual_display display_;
};

TEST_F(DesktopWindow, OpensCentredOnTheScreenAtTheScreensScaleAndShowsItsDrawing) {
  ASSERT_TRUE(display_available());
  const double scale = screen_scale();
  EXPECT_GE(scale, 1.0);
  auto content = std::make_shared<recording>("centred");
  std::uint64_t id = 0;
  auto shown = open(content, id);
  ASSERT_TRUE(shown && id);
  EXPECT_TRUE(shown->is_open());
  x_probe probe;
  ASSERT_TRUE(probe.connected());
  const auto place = probe.place_of(id);
  ASSERT_TRUE(place.exists);
  // Scales come in quarters, so 200 and 100 stay whole: 1.25 gives 250 by 125, and the cast cuts
  // nothing off.
  EXPECT_EQ(place.width, static_cast<int>(200 * scale));
  EXPECT_EQ(place.height, static_cast<int>(100 * scale));
  // Integer division drops the odd pixel, so the window's own centring has to round the same way.
  EXPECT_EQ(place.x, (place.screen_width - place.width) / 2);
  EXPECT_EQ(place.y, (place.screen_height - place.height) / 2);
  EXPECT_EQ(display_.facts_of(id).top_level_name, "centred");
  EXPECT_TRUE(shows_fill(probe, id, place.width / 2, place.height / 2));
  // The last pixel of the far corner shows that the drawing covers the whole scaled window, not
  // just its unscaled part.
  EXPECT_TRUE(shows_fill(probe, id, place.width - 1, place.height - 1));
  // A redraw asked for from another thread comes.
  int before = 0;
  {
    std::lock_guard<std::mutex> guard(content->lock);
    before = content->draws;
  }
  // Only one further draw is required, so requests that are merged still pass.
  for (int i = 0; i < 50; ++i) shown->redraw();
  EXPECT_TRUE(content->wait_until([&] { return content->draws > before; }));
}

TEST_F(DesktopWindow, IsCentredOverTheWindowItBelongsTo) {
  // The owner is larger than the default content, so the offset is positive: at scale 1 the new
  // window lands at x = 10 + (400 - 200) / 2 = 110 and y = 20 + (300 - 100) / 2 = 120.
  auto owner = std::make_shared<recording>("owner", 400, 300);
  std::uint64_t owner_id = 0;
  auto below = open(owner, owner_id);
  ASSERT_TRUE(below && owner_id);
  // Moved off the centre, so that centring over it differs from the screen's.
  run_xdotool("windowmove --sync " + std::to_string(owner_id) + " 10 20");
  x_probe probe;
  const auto at = probe.place_of(owner_id);
  // Stops here if the move did not take effect, since the check below would then no longer tell
  // the owner's centre from the screen's.
  ASSERT_EQ(at.x, 10);
  auto content = std::make_shared<recording>("over");
  std::uint64_t id = 0;
  window_placement where;
  where.over_window = owner_id;
  auto shown = open(content, id, where);
  ASSERT_TRUE(shown && id);
  const auto place = probe.place_of(id);
  EXPECT_EQ(place.x, at.x + (at.width - place.width) / 2);
  EXPECT_EQ(place.y, at.y + (at.height - place.height) / 2);
}

TEST_F(DesktopWindow, AWindowThatIsNoWindowOfTheDisplayLeavesItCentredOnTheScreen) {
  // A bad owner id must not make the open fail; the placement falls back to the screen.
  auto content = std::make_shared<recording>("unknown owner");
  std::uint64_t id = 0;
  window_placement where;
  where.over_window = 0x3ffffff;
  auto shown = open(content, id, where);
  ASSERT_TRUE(shown && id);
  x_probe probe;
  const auto place = probe.place_of(id);
  EXPECT_EQ(place.x, (place.screen_width - place.width) / 2);
}

TEST_F(DesktopWindow, TakesAPointerStrokeAndKeysFromXdotool) {
  auto content = std::make_shared<recording>("strokes");
  std::uint64_t id = 0;
  auto shown = open(content, id);
  ASSERT_TRUE(shown && id);
  const double scale = screen_scale();
  const std::string w = std::to_string(id);
  // One xdotool run makes the whole gesture: press at 20, 30, drag to 60, 50, release, then a
  // click of button 3, which must leave no event in the record.
  run_xdotool("mousemove --sync --window " + w + " 20 30 mousedown 1 mousemove --sync --window " + w +
              " 60 50 mouseup 1 click 3");
  ASSERT_TRUE(content->wait_until([&] {
    // The release ends the stroke, so once it is last in the record the press and the moves before
    // it are there too.
    return !content->pointer.empty() && content->pointer.back().what == pointer_event::kind::release;
  }));
  {
    std::lock_guard<std::mutex> guard(content->lock);
    const auto &events = content->pointer;
    auto press = std::find_if(events.begin(), events.end(),
                              [](const pointer_event &e) { return e.what == pointer_event::kind::press; });
    ASSERT_NE(press, events.end());
    // The content hears unscaled units: xdotool's pixel 20 arrives as 10 on a screen of scale 2.
    EXPECT_DOUBLE_EQ(press->x, 20 / scale);
    EXPECT_DOUBLE_EQ(press->y, 30 / scale);
    EXPECT_EQ(press->pressure, -1) << "Xvfb's pointer reports no pressure";
    EXPECT_DOUBLE_EQ(events.back().x, 60 / scale);
    EXPECT_DOUBLE_EQ(events.back().y, 50 / scale);
    EXPECT_GE(events.back().time_ms, press->time_ms);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const pointer_event &e) { return e.what == pointer_event::kind::press; }),
              1)
        << "the other buttons draw nothing";
  }
  // Key events go to the focused window, so the focus is set, and waited for, before typing.
  run_xdotool("windowfocus --sync " + w + " key Return BackSpace Delete a Escape");
  ASSERT_TRUE(content->wait_until([&] { return content->keys.size() >= 5; }));
  // Taken only after wait_until has returned, which locks the same mutex itself.
  std::lock_guard<std::mutex> guard(content->lock);
  // BackSpace and Delete both map to erase, and a letter arrives as other, so five keys give four
  // distinct values in the order typed.
  EXPECT_EQ(content->keys, (std::vector<key>{key::enter, key::erase, key::erase, key::other, key::escape}));
}

TEST_F(DesktopWindow, TheWindowManagersCloseIsAskedAndTheContentDecides) {
  auto content = std::make_shared<recording>("asked to close");
  std::uint64_t id = 0;
  auto shown = open(content, id);
  ASSERT_TRUE(shown && id);
  x_probe probe;
  probe.ask_to_close(id);
  // The request reaches the content and nothing more; the window stays open until close() is
  // called.
  ASSERT_TRUE(content->wait_until([&] { return content->close_requests == 1; }));
  EXPECT_TRUE(shown->is_open());
  EXPECT_TRUE(probe.place_of(id).exists);
  shown->close();
  EXPECT_FALSE(shown->is_open());
  // The probe looks once without retrying, so close() may return only after the server has dropped
  // the window.
  EXPECT_FALSE(probe.place_of(id).exists);
  shown->close();  // again: nothing
  std::lock_guard<std::mutex> guard(content->lock);
  // Closing on purpose must not be reported to the content as a lost display.
  EXPECT_EQ(content->losses, 0);
}

TEST_F(DesktopWindow, AContentClosesItsWindowFromItsOwnCallback) {
  auto content = std::make_shared<recording>("closes itself");
  // The callback has to be set before the window opens, but the window's pointer exists only
  // afterwards; the promise carries it across. The future is shared because std::function needs a
  // copyable callable.
  std::promise<window *> opened;
  auto handle = opened.get_future().share();
  content->on_escape = [handle] { handle.get()->close(); };
  std::uint64_t id = 0;
  auto shown = open(content, id);
  ASSERT_TRUE(shown && id);
  // Set before Escape is sent, so get() in the callback does not block the desktop thread.
  opened.set_value(shown.get());
  run_xdotool("windowfocus --sync " + std::to_string(id) + " key Escape");
  // Polls for up to 5 s (250 times 20 ms), as the close happens on the desktop thread after
  // xdotool has returned.
  for (int tries = 0; tries < 250 && shown->is_open(); ++tries) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(shown->is_open());
  x_probe probe;
  // Checked once, so is_open() must turn false only when the window is already gone from the
  // server.
  EXPECT_FALSE(probe.place_of(id).exists);
}

TEST_F(DesktopWindow, ManyThreadsOpenAndCloseWindowsAtOnce) {
  std::vector<std::thread> threads;
  std::mutex lock;
  std::vector<std::string> errors;
  // Four threads with five windows each make twenty, with distinct titles from w0_0 to w3_4.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        std::string error;
        auto shown = open_window(std::make_shared<recording>("w" + std::to_string(t) + "_" + std::to_string(i)),
                                 {}, error);
        // Declared after shown and so destroyed before it: the lock is free again when the window
        // closes, and closes from several threads can overlap.
        std::lock_guard<std::mutex> guard(lock);
        if (!shown) errors.push_back(error);
        if (shown) shown->redraw();
      }
    });
  for (auto &t : threads) t.join();
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DesktopWindow, AKilledDisplayEndsTheWindowWithoutAHang) {
  auto content = std::make_shared<recording>("display goes");
  std::uint64_t id = 0;
  auto shown = open(content, id);
  ASSERT_TRUE(shown && id);
  display_.end_server();
  // The loss must be told exactly once; a second report that came before the check would make the
  // count 2 and fail it.
  EXPECT_TRUE(content->wait_until([&] { return content->losses == 1; }));
  // The content may hear of the loss before the window is marked closed, so the state is polled
  // for up to a second.
  for (int tries = 0; tries < 100 && shown->is_open(); ++tries) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(shown->is_open());
  // Both calls must return on a window whose display is dead.
  shown->redraw();
  shown->close();
  // The next window connects afresh (the dead display's number may serve
  // another suite's server by now, so a display that cannot exist is named).
  setenv("DISPLAY", ":9731", 1);
  std::string error;
  EXPECT_FALSE(open_window(std::make_shared<recording>("after"), {}, error));
  EXPECT_EQ(error, "cannot connect to the display \":9731\"");
}

// A plain TEST without the fixture, so no server is started for it.
TEST(DesktopWithoutADisplay, NothingOpensAndTheAboutBoxSaysWhy) {
  const char *kept = std::getenv("DISPLAY");
  // Copied before unsetenv, because the pointer from getenv may not survive a change of the
  // environment. Afterwards kept only tells whether the variable was set, so an unset one is not
  // restored as an empty one.
  const std::string saved = kept ? kept : "";
  unsetenv("DISPLAY");
  EXPECT_FALSE(display_available());
  EXPECT_EQ(screen_scale(), 1.0);
  std::string error;
  EXPECT_FALSE(open_window(std::make_shared<recording>("none"), {}, error));
  EXPECT_EQ(error, "there is no display (DISPLAY is not set)");
  EXPECT_FALSE(show_about_box({"Product", "1.0"}, 0, error));
  EXPECT_EQ(error, "there is no display to show the about box on");
  EXPECT_FALSE(open_window(nullptr, {}, error));
  if (kept) setenv("DISPLAY", saved.c_str(), 1);
}

// The about box on a thread of its own that pumps a window of the layer
// meanwhile; a message posted to that window while the box is up is
// handled before the box returns.
struct about_row {
  const char *name;
  // Must contain %w once, as the test replaces the first occurrence and leaves others as they are.
  const char *closing;  // xdotool's arguments; %w is the box's window
};
void PrintTo(const about_row &row, std::ostream *out) { *out << row.name; }

class AboutBox : public ::testing::TestWithParam<about_row> {
 protected:
  void SetUp() override { ASSERT_TRUE(display_.started()) << display_.error(); }
  qmvk_test::virtual_display display_;
};

// Raised on the box's thread by the window procedure and read by the test thread, hence atomic.
std::atomic<int> pumped{0};
// Counts the posted message and passes the rest on; window creation itself sends messages that
// need the default answers.
LRESULT CALLBACK count_pumped(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) {
    ++pumped;
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

TEST_P(AboutBox, ClosesAndReturnsWhileItsCallerKeepsDispatching) {
  // The counter is shared by the rows, so each starts it again from zero.
  pumped = 0;
  std::promise<HWND> target;
  // The pump window is created on the thread that calls show_about_box, because a posted message
  // is dispatched only by the thread that owns the window. The box must therefore run that
  // thread's message loop while it waits.
  auto box = std::async(std::launch::async, [&] {
    WNDCLASSW kind{};
    kind.lpfnWndProc = count_pumped;
    kind.lpszClassName = u"QmDesktopTestPump";
    // The rows register the same class name in one process, so the result is not checked; a class
    // left by an earlier row serves as well.
    RegisterClassW(&kind);
    HWND pump = CreateWindowExW(0, u"QmDesktopTestPump", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Handed over only after creation, so the test thread cannot post to a window that does not
    // exist yet.
    target.set_value(pump);
    std::string error;
    const bool shown = show_about_box({"Test product", "9.8.7"}, 0, error);
    // Read as soon as the box returns, so a message dispatched later would not count.
    const int during = pumped.load();
    DestroyWindow(pump);
    return std::make_pair(shown ? std::string() : error, during);
  });
  HWND pump = target.get_future().get();
  ASSERT_NE(pump, nullptr);
  const std::uint64_t id = find_window("About Test product");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PostMessageW(pump, WM_APP, 0, 0));
  // Allows 5 s for the message to be handled, and only then is the box closed.
  for (int tries = 0; tries < 250 && pumped.load() == 0; ++tries) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(pumped.load(), 1) << "the caller's messages are dispatched while the box is up";
  EXPECT_EQ(box.wait_for(0ms), std::future_status::timeout) << "the box waits to be closed";
  std::string closing = GetParam().closing;
  // For id 4194305 the escape row becomes "windowfocus --sync 4194305 key Escape".
  closing.replace(closing.find("%w"), 2, std::to_string(id));
  run_xdotool(closing);
  if (box.wait_for(5s) != std::future_status::ready) {
    // The future's destructor would wait for the box's thread, so the box is asked to close before
    // FAIL leaves the test.
    x_probe().ask_to_close(id);  // not to hang the suite
    FAIL() << "the about box did not close";
  }
  const auto [error, during] = box.get();
  EXPECT_EQ(error, "");
  EXPECT_EQ(during, 1);
  EXPECT_FALSE(x_probe().place_of(id).exists);
}

// The click is relative to the box's own corner, so it lands inside wherever the box was centred.
const about_row about_rows[] = {
    {"escape", "windowfocus --sync %w key Escape"},
    {"enter", "windowfocus --sync %w key Return"},
    {"click", "mousemove --sync --window %w 40 40 click 1"},
};
INSTANTIATE_TEST_SUITE_P(ClosedBy, AboutBox, ::testing::ValuesIn(about_rows),
                         [](const auto &info) { return std::string(info.param.name); });

struct scale_row {
  const char *name;
  // Null stands for a display without a resource string.
  const char *resources;
  int width_px, width_mm;
  double scale;
};
void PrintTo(const scale_row &row, std::ostream *out) { *out << row.name; }

class ScreenScale : public ::testing::TestWithParam<scale_row> {};

TEST_P(ScreenScale, FromXftDpiElseThePhysicalSize) {
  const auto &row = GetParam();
  // Exact comparison of doubles is fine here: quarters from 1 to 4 have exact binary forms.
  EXPECT_EQ(quillmere::components::desktop::detail::scale_from(row.resources, row.width_px, row.width_mm),
            row.scale);
}

// Sizes of 508 mm are 20 inches, so 1920, 2880 and 3840 pixels make 96, 144 and 192 dpi, or scales
// 1, 1.5 and 2. For Xft.dpi 120, 120 / 96 * 4 is 5 quarters, which is 1.25. 72 gives 0.75 and is
// raised to 1; 1000 gives about 10.4 and is cut to 4.
const scale_row scale_rows[] = {
    {"xft_dpi_192_is_2", "Xft.dpi:\t192\n", 1920, 508, 2},
    {"xft_dpi_144_is_1_5", "Xft.dpi: 144", 0, 0, 1.5},
    {"xft_dpi_after_other_lines", "Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 800, 211, 1.25},
    {"xft_dpi_wins_over_the_size", "Xft.dpi: 96\n", 3840, 508, 1},
    {"no_resources_uses_the_size", nullptr, 3840, 508, 2},
    {"resources_without_dpi_use_the_size", "Xcursor.size: 24\n", 2880, 508, 1.5},
    {"an_unreadable_dpi_uses_the_size", "Xft.dpi: many\n", 1920, 508, 1},
    {"no_size_at_all_is_1", nullptr, 800, 0, 1},
    {"low_dpi_stays_1", "Xft.dpi: 72\n", 0, 0, 1},
    {"huge_dpi_is_bounded_at_4", "Xft.dpi: 1000\n", 0, 0, 4},
    {"a_name_that_only_starts_alike_is_not_it", "Xft.dpix: 192\n", 0, 0, 1},
};
// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ScreenScale, ::testing::ValuesIn(scale_rows),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
