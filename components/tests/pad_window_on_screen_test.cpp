// The pad's window on an Xvfb display of the suite's own, driven by xdotool
// as a person drives it: a check box and OK clicked, a signature written in
// the box, digits typed into an input field, each arriving at the sink as
// pad events on the pad's thread; the window's picture (taken with xwd)
// equal to "ScreenImage"; the window manager's close an event that ends a
// wait on the wizard event; and the window closed by the control.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "quillmere/com/wizard.h"
#include "support/x_display.h"
#include "wiz_ctl_testing.h"
#include "shell_commands.h"
#include "x_requests.h"

using namespace quillmere::components::testing;
using namespace QmWizCOMLib;

namespace {

// Asked of the server by a client of its own: a window that is gone is
// no error of the suite's connections.
bool window_exists(uint64_t id) { return run("xwininfo -id " + std::to_string(id)); }

// The pad's window as xdotool finds it; the pad is shown at scale 1 on the
// suite's display (800 x 600 at 96 dpi or so), zoom 1.
struct pad_on_screen {
  // The window's number as decimal text, pasted as it is into command lines; empty when no window
  // was found.
  std::string id;

  // With --sync xdotool waits for a visible window of exactly this title, and timeout ends the
  // wait after 30 seconds, which leaves the id empty. Of several ids, one to a line, the first is
  // taken.
  static pad_on_screen find() {
    const std::string ids =
        output_of("timeout 30 xdotool search --sync --onlyvisible --name '^Quillmere pad$' 2>/dev/null");
    return {ids.substr(0, ids.find('\n'))};
  }
  explicit operator bool() const { return !id.empty(); }
  uint64_t window() const { return id.empty() ? 0 : std::stoull(id); }

  // A piece of an xdotool command, with a leading blank so it can be appended. Coordinates count
  // from the window's top left corner, so tests need not know where the window stands.
  std::string at(int x, int y) const {
    return " mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y);
  }
  bool click(int x, int y) const { return run("xdotool" + at(x, y) + " click 1"); }
  // Presses at the start, moves in ten equal steps and releases at the end. From (60, 220) to
  // (200, 180) the first step goes to (74, 216) and the tenth exactly to the end. The short sleeps
  // keep the moves apart, and all of it is one xdotool run, so the button stays down throughout.
  bool stroke(int x0, int y0, int x1, int y1) const {
    std::string command = "xdotool" + at(x0, y0) + " mousedown 1";
    for (int i = 1; i <= 10; ++i)
      command += at(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10) + " sleep 0.02";
    return run(command + " mouseup 1");
  }
  // Typed with the pointer over the window (the focus follows the pointer
  // on a display without a window manager).
  bool type(const std::string &text) const { return run("xdotool" + at(5, 5) + " type --delay 30 '" + text + "'"); }
  bool key(const std::string &name) const { return run("xdotool" + at(5, 5) + " key " + name); }
};

// An xwd file's pixels (32 bits a pixel, as Xvfb at depth 24 writes them).
struct window_picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  // Empty after a good read. Test it before using the pixels, since a failed read leaves the
  // picture without any.
  std::string error;

  // Checks the header before it trusts any size taken from it. A file that cannot be opened reads
  // as no bytes and ends as "not an xwd file".
  static window_picture read_xwd(const std::string &path) {
    window_picture p;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header is a row of 32-bit words, most significant byte first. The lambda checks no
    // bounds: it may be called only after the size test below, whose 100 bytes cover words 0 to
    // 24.
    auto field = [&](size_t n) {
      const size_t at = n * 4;
      return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    if (bytes.size() < 100) return p.fail("not an xwd file");
    const uint32_t header = field(0), version = field(1), format = field(2), width = field(4), height = field(5),
                   byte_order = field(7), bits = field(11), line = field(12), colours = field(19);
    if (version != 7 || format != 2 /* ZPixmap */ || bits != 32) return p.fail("an xwd layout the suite does not read");
    // The pixels follow the header, whose stated size includes the window's name, and the colour
    // map of 12 bytes an entry. A header of 160 bytes and 256 colours would put them at 160 + 3072
    // = 3232.
    const size_t start = size_t(header) + size_t(colours) * 12;
    if (bytes.size() < start + size_t(line) * height || line < width * 4) return p.fail("a cut xwd file");
    p.width = width;
    p.height = height;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        // Rows are stepped by the file's own line length, which may be more than width * 4 when
        // rows are padded.
        const unsigned char *q = &bytes[start + size_t(y) * line + size_t(x) * 4];
        // Byte order 0 means the least significant byte comes first. Both branches give
        // 0x00RRGGBB, the form that differing and write_png expect.
        const uint32_t v = byte_order == 0 ? uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16
                                           : uint32_t(q[3]) | uint32_t(q[2]) << 8 | uint32_t(q[1]) << 16;
        p.pixels.push_back(v & 0xFFFFFF);
      }
    return p;
  }
  // Returns the picture itself, so that read_xwd can set the reason and return in one statement.
  window_picture &fail(const char *why) {
    error = why;
    return *this;
  }
  bool write_png(const std::string &path) {
    // The surface borrows the vector's memory without copying, so the pixels must outlive it.
    // CAIRO_FORMAT_RGB24 is a 32-bit word with the top byte unused, just as the pixels are stored,
    // and destroying the surface does not free them.
    cairo_surface_t *s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(pixels.data()),
                                                             CAIRO_FORMAT_RGB24, int(width), int(height),
                                                             int(width * 4));
    const bool written = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return written;
  }
};

// Pixels of two pictures of one size that differ.
size_t differing(const window_picture &shot, const picture &screen) {
  // Pictures of different sizes cannot be compared point by point; the largest size_t can never
  // pass for "no difference".
  if (shot.width != screen.width || shot.height != screen.height) return size_t(-1);
  size_t n = 0;
  for (uint32_t y = 0; y < shot.height; ++y)
    for (uint32_t x = 0; x < shot.width; ++x) n += shot.pixels[size_t(y) * shot.width + x] != screen.rgb(x, y);
  return n;
}

class PadWindowOnScreen : public ::testing::Test {
 protected:
  // One display serves the whole suite, as starting a server for each test would be slow. The
  // derived suite PadWindowClosedByTheControl runs this again for a display of its own.
  static void SetUpTestSuite() { display_ = new qmvk_test::virtual_display; }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    // A missing tool fails: the suite is promised.
    ASSERT_TRUE(display_->started()) << display_->error();
    ASSERT_TRUE(run("xdotool version")) << "xdotool is not installed";
    ASSERT_TRUE(run("command -v xwd")) << "xwd is not installed";
  }

  // A screen with a check box, an input field, a signature box and OK,
  // displayed with the window enabled; the window as found.
  pad_on_screen show_screen(pad_in_apartment &rig) {
    // The lambda runs on the pad's thread, where the control lives. It must return an HRESULT, so
    // it uses EXPECT and not ASSERT. The window is enabled before Display, the call that shows it.
    const HRESULT hr = rig.run([&](IWizCtl *pad) {
      EXPECT_EQ(add_object(pad, 3, u"title", 20, 16, text(u"Please sign the order").get()), S_OK);
      EXPECT_EQ(add_object(pad, 2, u"agree", 20, 60, text(u"I agree").get()), S_OK);
      EXPECT_EQ(add_object(pad, 4, u"pin", 300, 60, dispatch_value(input_.get())), S_OK);
      EXPECT_EQ(add_object(pad, 5, u"sig", 20, 140, text(u"Ada Lovelace").get()), S_OK);
      EXPECT_EQ(add_object(pad, 1, u"ok", 600, 400, text(u"OK").get()), S_OK);
      EXPECT_EQ(pad->put_EnableWizardDisplay(VARIANT_TRUE), S_OK);
      return pad->Display();
    });
    EXPECT_EQ(hr, S_OK);
    return pad_on_screen::find();
  }

  // Asks the control, where window_exists asks the server. Only a VT_I4 of 1 counts as open, so a
  // failed read counts as closed.
  static bool window_open(pad_in_apartment &rig) {
    bool open = false;
    rig.run([&](IWizCtl *pad) {
      variant v;
      const HRESULT hr = get_property(pad, u"PadWindow", v);
      open = V_VT(v.get()) == VT_I4 && V_I4(v.get()) == 1;
      return hr;
    });
    return open;
  }

  static inline qmvk_test::virtual_display *display_ = nullptr;
  // Made anew for each test, so typed() starts empty. As a member of the fixture it outlives the
  // rig, which is a local of the test body.
  com_ptr<fake_input> input_ = make_fake<fake_input>();
};

TEST_F(PadWindowOnScreen, ClicksOnTheCheckBoxAndOkReachTheSinkOnThePadsThread) {
  pad_in_apartment rig;
  const pad_on_screen w = show_screen(rig);
  ASSERT_TRUE(w) << "the pad's window was not found";
  EXPECT_TRUE(window_open(rig));
  ASSERT_TRUE(w.click(32, 72));  // the check box's square
  // Waiting for the first event before the second click keeps the order of the events certain.
  ASSERT_TRUE(rig.sink().wait_for(1));
  ASSERT_TRUE(w.click(660, 424));
  ASSERT_TRUE(rig.sink().wait_for(2));
  const auto events = rig.sink().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, std::u16string(u"agree"));
  EXPECT_EQ(events[0].type, VT_I4);
  // The check box sends its new state, 1 for checked; the button below has no state and sends
  // VT_EMPTY.
  EXPECT_EQ(events[0].number, 1);
  EXPECT_EQ(events[1].id, std::u16string(u"ok"));
  EXPECT_EQ(events[1].type, VT_EMPTY);
  for (const seen_event &e : events) EXPECT_TRUE(e.in_handler && e.control_given) << "fired as the pad fires";
  // The control must agree with the event, so the state is also read back from the pad itself.
  rig.run([](IWizCtl *pad) {
    variant state;
    bstr id(u"agree");
    EXPECT_EQ(pad->GetObjectState(id.get(), state.get()), S_OK);
    EXPECT_EQ(V_I4(state.get()), 1);
    return S_OK;
  });
}

TEST_F(PadWindowOnScreen, ASignatureAndTypedDigitsShowAndTheScreenshotIsTheScreenImage) {
  pad_in_apartment rig;
  const pad_on_screen w = show_screen(rig);
  ASSERT_TRUE(w) << "the pad's window was not found";
  ASSERT_TRUE(w.stroke(60, 220, 200, 180));
  // Starts where the first stroke ended, but the button was released in between, so it counts as a
  // second stroke with its own event.
  ASSERT_TRUE(w.stroke(200, 180, 340, 250));
  ASSERT_TRUE(rig.sink().wait_for(2));
  ASSERT_TRUE(w.click(320, 80));  // the input field takes the keypad's focus
  ASSERT_TRUE(w.type("427"));
  ASSERT_TRUE(w.key("BackSpace"));
  // Two strokes and four keys make six events. The click that moves the focus to the field sends
  // none.
  ASSERT_TRUE(rig.sink().wait_for(6));
  const auto events = rig.sink().events();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].id, std::u16string(u"sig"));
  EXPECT_EQ(events[1].number, 2) << "the box's second stroke";
  EXPECT_EQ(events[2].id, std::u16string(u"pin"));
  // For the input field the number is the count of digits so far: 3 after "427", then 2 once
  // BackSpace has taken one away.
  EXPECT_EQ(events[4].number, 3);
  EXPECT_EQ(events[5].number, 2) << "BackSpace deletes one";
  const std::vector<std::u16string> typed = input_->typed();
  // The input object gets the keys one at a time and BackSpace as "\b", not the finished text.
  EXPECT_EQ(typed, (std::vector<std::u16string>{u"4", u"2", u"7", u"\b"}));

  variant signature;
  rig.run([&](IWizCtl *pad) {
    bstr id(u"sig");
    return pad->GetObjectState(id.get(), signature.get());
  });
  EXPECT_EQ(V_VT(signature.get()), VT_ARRAY | VT_UI1) << "the box holds a signature";

  // The window draws what the pad drew, a moment after it drew it.
  const std::string xwd = ::testing::TempDir() + "pad_window.xwd", png = ::testing::TempDir() + "pad_window.png";
  picture screen;
  window_picture shot;
  // Starts as a mismatch so that the loop is entered, and stays one until a comparison finds no
  // differing pixel.
  size_t off = size_t(-1);
  // Up to 50 rounds with a pause of 100 ms each, so at least 5 seconds pass before a lasting
  // difference fails the test. Each round takes both pictures afresh, as either may change in
  // between.
  for (int attempt = 0; attempt < 50 && off != 0; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    variant image;
    rig.run([&](IWizCtl *pad) { return get_property(pad, u"ScreenImage", image); });
    screen = decode_png(*image.get());
    ASSERT_TRUE(run("xwd -silent -id " + w.id + " -out " + xwd));
    shot = window_picture::read_xwd(xwd);
    ASSERT_TRUE(shot.error.empty()) << shot.error;
    off = differing(shot, screen);
  }
  EXPECT_EQ(shot.width, 800u);
  EXPECT_EQ(shot.height, 480u);
  EXPECT_EQ(off, 0u) << "pixels of the window that are not the screen's; see " << xwd;
  EXPECT_TRUE(shot.write_png(png));
  std::printf("the pad window's screenshot: %s and %s\n", xwd.c_str(), png.c_str());
}

TEST_F(PadWindowOnScreen, TheWindowManagersCloseIsAnEventThatEndsTheWait) {
  pad_in_apartment rig;
  HANDLE wizard_event = nullptr;
  rig.run([&](IWizCtl *pad) {
    variant handle;
    const HRESULT hr = get_property(pad, u"_EventHandle", handle);
    // The property hands the event out as a VT_UI8 number, which is turned back into a HANDLE. The
    // test only waits on it and never closes it.
    wizard_event = reinterpret_cast<HANDLE>(V_UI8(handle.get()));
    return hr;
  });
  const pad_on_screen w = show_screen(rig);
  ASSERT_TRUE(w) << "the pad's window was not found";
  // Waiting as processEvents waits, on a thread of its own.
  DWORD woke = WAIT_FAILED;
  std::thread waiter([&] { woke = WaitForSingleObject(wizard_event, 10000); });
  // Gives the other thread time to enter its wait, so that the close has to wake a waiter and not
  // merely leave the event set beforehand.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(ask_to_close(display_->name(), w.window()));
  // Joined before woke is read: the other thread writes it, and the join makes that write visible
  // here.
  waiter.join();
  EXPECT_EQ(woke, WAIT_OBJECT_0) << "the wait ended";
  const auto events = rig.sink().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, std::u16string(u"_PadWindowClosed"));
  EXPECT_EQ(events[0].type, VT_I4);
  EXPECT_EQ(events[0].number, 1) << "closed by the person";
  // Asked both ways: the control reports no window, and the server no longer knows its id.
  EXPECT_FALSE(window_open(rig));
  EXPECT_FALSE(window_exists(w.window()));

  // Shut until the next Display, which shows it again.
  rig.run([](IWizCtl *pad) {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    EXPECT_EQ(pad->get_EnableWizardDisplay(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE) << "the setting stays";
    // Display alone brings the window back; the setting survived the close, so it need not be put
    // again.
    return pad->Display();
  });
  EXPECT_TRUE(window_open(rig));
  EXPECT_TRUE(pad_on_screen::find());
}

TEST_F(PadWindowOnScreen, TheDisplayLostIsAnEventThatEndsTheWait) {
  // Remembered because the pad is to open on another display; the variable DISPLAY is put back
  // from this at the end.
  const std::string suite_display = display_->name();
  {
    // Declared before the rig, so the pad goes first at the end of the scope and its display after
    // it.
    qmvk_test::virtual_display doomed;  // the window's display from here
    ASSERT_TRUE(doomed.started()) << doomed.error();
    pad_in_apartment rig;
    HANDLE wizard_event = nullptr;
    rig.run([&](IWizCtl *pad) {
      variant handle;
      const HRESULT hr = get_property(pad, u"_EventHandle", handle);
      wizard_event = reinterpret_cast<HANDLE>(V_UI8(handle.get()));
      return hr;
    });
    ASSERT_TRUE(show_screen(rig)) << "the pad's window was not found";
    // Takes the server away under the open window. Nobody asked for a close, so the event carries
    // 2, where the window manager's close carries 1.
    doomed.end_server();
    EXPECT_EQ(WaitForSingleObject(wizard_event, 10000), WAIT_OBJECT_0) << "the wait ended";
    const auto events = rig.sink().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, std::u16string(u"_PadWindowClosed"));
    EXPECT_EQ(events[0].number, 2) << "the display lost";
    EXPECT_FALSE(window_open(rig));
    // The pad goes on without its window.
    EXPECT_EQ(rig.run([](IWizCtl *pad) {
      // FireClick needs no window: its event is the second one at the sink, after the one for the
      // lost display.
      bstr id(u"agree");
      return pad->FireClick(id.get());
    }), S_OK);
    EXPECT_TRUE(rig.sink().wait_for(2));
  }
  setenv("DISPLAY", suite_display.c_str(), 1);
}

TEST_F(PadWindowOnScreen, TheZoomScalesTheWindowAndThePointer) {
  pad_in_apartment rig;
  // Set before the screen is shown, so the window is created at half size: 800 x 480 becomes 400 x
  // 240.
  rig.run([](IWizCtl *pad) { return pad->put_Zoom(0.5f); });
  const pad_on_screen w = show_screen(rig);
  ASSERT_TRUE(w) << "the pad's window was not found";
  const std::string geometry = output_of("xdotool getwindowgeometry --shell " + w.id);
  // The line break in the text looked for makes the number end there, so a width of 4000 would not
  // match.
  EXPECT_NE(geometry.find("WIDTH=400\n"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("HEIGHT=240\n"), std::string::npos) << geometry;
  // The click has to be divided by the zoom to find its object: 16 / 0.5 = 32 and 36 / 0.5 = 72.
  // Taken unscaled, (16, 36) would lie left of and above the check box placed at (20, 60).
  ASSERT_TRUE(w.click(16, 36));  // the check box at (32, 72) on the pad
  ASSERT_TRUE(rig.sink().wait_for(1));
  EXPECT_EQ(rig.sink().events()[0].id, std::u16string(u"agree"));
}

struct closing_case {
  const char *what;
  // Runs on the pad's thread and closes the window. Empty for the case that releases the control
  // instead of calling it.
  std::function<HRESULT(IWizCtl *)> act;
  friend void PrintTo(const closing_case &c, std::ostream *out) { *out << c.what; }
};

class PadWindowClosedByTheControl : public PadWindowOnScreen, public ::testing::WithParamInterface<closing_case> {};

TEST_P(PadWindowClosedByTheControl, TakesTheWindowAway) {
  // Held by pointer so that the "released" case can destroy the control in the middle of the test
  // and still look for the window afterwards.
  auto rig = std::make_unique<pad_in_apartment>();
  const pad_on_screen w = show_screen(*rig);
  ASSERT_TRUE(w) << "the pad's window was not found";
  if (GetParam().act) {
    EXPECT_EQ(rig->run(GetParam().act), S_OK);
    EXPECT_FALSE(window_open(*rig));
  } else {
    rig.reset();  // the control released
  }
  // Asked of the server because it works in all cases, even when no control is left to ask.
  EXPECT_FALSE(window_exists(w.window()));
  // After a release there is no sink left to look at, so the events are checked only while the rig
  // exists.
  EXPECT_TRUE(rig == nullptr || rig->sink().events().empty()) << "the control's own closing is no event";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PadWindowClosedByTheControl,
    ::testing::Values(closing_case{"disabled", [](IWizCtl *pad) { return pad->put_EnableWizardDisplay(VARIANT_FALSE); }},
                      closing_case{"reset", [](IWizCtl *pad) { return pad->Reset(); }},
                      closing_case{"disconnected", [](IWizCtl *pad) { return pad->PadDisconnect(); }},
                      closing_case{"released", nullptr}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(PadWindowOnScreen, WithoutADisplayTheSettingIsOnlyKept) {
  const std::string name = display_->name();
  // Removed before the rig is made, so the pad finds no display from the start. Both calls must
  // still answer S_OK; only the window is absent.
  unsetenv("DISPLAY");
  pad_in_apartment rig;
  EXPECT_EQ(rig.run([](IWizCtl *pad) {
    EXPECT_EQ(pad->put_EnableWizardDisplay(VARIANT_TRUE), S_OK);
    return pad->Display();
  }), S_OK);
  EXPECT_FALSE(window_open(rig));
  // The environment belongs to the whole process, so later tests need the variable back.
  setenv("DISPLAY", name.c_str(), 1);
}

}  // namespace
