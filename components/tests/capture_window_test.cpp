// The capture window's content on its own: pointer events and keys fed to
// it, its outcome and event, the strokes in pad units, and its picture drawn
// into an image surface.
#include "capture_window.h"

#include <gtest/gtest.h>

#include "render.h"
#include "signature_data.h"

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

using namespace quillmere::components::signature;
namespace desktop = quillmere::components::desktop;
using kind = desktop::pointer_event::kind;

namespace {

// Shared by the helpers and the case table below. It has to stay above the button references,
// which are bound from it in order of definition.
const capture_layout &layout = capture_window_layout();

struct spot {
  double x, y;
};
spot centre(const window_box &b) { return {b.x + b.width / 2, b.y + b.height / 2}; }
// A place in the signing area, by fractions of its size.
spot in_area(double fx, double fy) {
  // Fractions below 0 or above 1 give places outside the area, which the clamping test uses.
  const window_box &a = layout.signing_area;
  return {a.x + a.width * fx, a.y + a.height * fy};
}

// Drives the content directly, with no window on screen. Its clock starts at 1000 so that a time
// measured from anything but the first sample would show up.
struct fixture_window {
  std::shared_ptr<capture_window> content = capture_window::make({"Ada Lovelace", "Approval", "2026-12-25"});
  uint32_t clock = 1000;

  void pointer(kind what, spot at, double pressure = -1) {
    content->on_pointer({what, at.x, at.y, pressure, clock});
    // The clock moves on after the event, so samples are 10 ms apart and the first carries the
    // starting value.
    clock += 10;
  }
  // Press and release both fall on the same button; a release elsewhere does not count as a click.
  void click(const window_box &b) {
    pointer(kind::press, centre(b));
    pointer(kind::release, centre(b));
  }
  // A stroke from one spot to another in a few moves.
  void stroke(spot from, spot to, double pressure = -1) {
    pointer(kind::press, from, pressure);
    // The moves go a quarter of the way each, so the fourth already lies on the end point. With
    // press and release a stroke has 6 samples.
    for (int i = 1; i <= 4; ++i)
      pointer(kind::move, {from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4}, pressure);
    pointer(kind::release, to, pressure);
  }
  // A wait of 0 returns at once and just reports whether the event is set.
  bool event_set() const { return WaitForSingleObject(content->outcome_event(), 0) == WAIT_OBJECT_0; }
};

TEST(CaptureWindow, StrokesAreInPadUnitsWithTimesFromTheFirstSample) {
  fixture_window w;
  ASSERT_TRUE(w.content);
  w.stroke(in_area(0, 0), in_area(0.5, 0.5));
  // The end point (2, -1) lies right of the area and above it, so it is held at the pad's full
  // width and at height 0.
  w.stroke(in_area(0.25, 0.75), in_area(2, -1));  // leaves the area: held at its edges
  const quillmere::ink::ink ink = w.content->strokes();
  EXPECT_EQ(ink.pad_width, capture_pad::width);
  EXPECT_EQ(ink.pad_height, capture_pad::height);
  EXPECT_EQ(ink.pad_resolution, capture_pad::resolution);
  EXPECT_EQ(ink.channels, quillmere::ink::channel_time);  // no pressure reported
  ASSERT_EQ(ink.strokes.size(), 2u);
  ASSERT_EQ(ink.strokes[0].points.size(), 6u);  // press, four moves, release
  // Without reported pressure a point carries 1.0. Its time is 0 although the clock stood at 1000.
  EXPECT_EQ(ink.strokes[0].points.front(), (quillmere::ink::pen_point{0, 0, 1.0f, 0}));
  // Half of each side gives 2500 and 1000, so the area maps to a pad of 5000 by 2000 units. The
  // second stroke agrees: 0.25 of 5000 is 1250, and 0.75 of 2000 is 1500.
  EXPECT_DOUBLE_EQ(ink.strokes[0].points.back().x, 2500);
  EXPECT_DOUBLE_EQ(ink.strokes[0].points.back().y, 1000);
  // Five steps of 10 ms lie between the press and the release.
  EXPECT_EQ(ink.strokes[0].points.back().time_ms, 50u);
  EXPECT_DOUBLE_EQ(ink.strokes[1].points.front().x, 1250);
  EXPECT_DOUBLE_EQ(ink.strokes[1].points.front().y, 1500);
  EXPECT_DOUBLE_EQ(ink.strokes[1].points.back().x, capture_pad::width);
  EXPECT_DOUBLE_EQ(ink.strokes[1].points.back().y, 0);
  EXPECT_EQ(w.content->outcome(), capture_outcome::pending);
  EXPECT_FALSE(w.event_set());
}

TEST(CaptureWindow, PressureIsKeptWhereTheDeviceReportsIt) {
  fixture_window w;
  w.stroke(in_area(0.1, 0.5), in_area(0.9, 0.5), 0.4);
  quillmere::ink::ink ink = w.content->strokes();
  EXPECT_EQ(ink.channels, quillmere::ink::channel_time | quillmere::ink::channel_pressure);
  // Point 2 is the second move, so pressure is checked in the middle of a stroke and not just at
  // the press.
  EXPECT_FLOAT_EQ(ink.strokes[0].points[2].pressure, 0.4f);
  w.click(layout.clear);  // a new start reports no pressure until a sample has some
  w.stroke(in_area(0.1, 0.5), in_area(0.9, 0.5));
  EXPECT_EQ(w.content->strokes().channels, quillmere::ink::channel_time);
}

// What a sequence of input does: the outcome, the line shown, whether strokes remain.
struct input_case {
  const char *name;
  std::function<void(fixture_window &)> input;
  capture_outcome outcome;
  bool refused_line;
  size_t strokes;
};

// These have static storage, so the lambdas in the table can use them without capturing anything.
const window_box &ok = layout.ok, &clear = layout.clear, &cancel = layout.cancel;
void sign(fixture_window &w) { w.stroke(in_area(0.2, 0.6), in_area(0.8, 0.4)); }

const input_case input_cases[] = {
    {"OkAfterSigningSigns", [](fixture_window &w) { sign(w); w.click(ok); }, capture_outcome::signed_in, false, 1},
    {"OkWithNothingWrittenIsRefusedOnScreen", [](fixture_window &w) { w.click(ok); }, capture_outcome::pending, true, 0},
    {"SigningAfterARefusalTakesTheLineAway",
     [](fixture_window &w) { w.click(ok); sign(w); }, capture_outcome::pending, false, 1},
    {"OkAfterClearIsRefused", [](fixture_window &w) { sign(w); w.click(clear); w.click(ok); }, capture_outcome::pending,
     true, 0},
    {"CancelCancels", [](fixture_window &w) { sign(w); w.click(cancel); }, capture_outcome::cancelled, false, 1},
    {"APressLetGoElsewhereDoesNothing",
     [](fixture_window &w) { sign(w); w.pointer(kind::press, centre(ok)); w.pointer(kind::release, centre(cancel)); },
     capture_outcome::pending, false, 1},
    {"TheWindowManagersCloseCancels", [](fixture_window &w) { sign(w); w.content->on_close_request(); },
     capture_outcome::cancelled, false, 1},
    {"ALostDisplayEndsTheCapture", [](fixture_window &w) { sign(w); w.content->on_display_lost(); },
     capture_outcome::display_lost, false, 1},
    {"EnterIsOk", [](fixture_window &w) { sign(w); w.content->on_key(desktop::key::enter); },
     capture_outcome::signed_in, false, 1},
    {"EnterWithNothingWrittenIsRefused", [](fixture_window &w) { w.content->on_key(desktop::key::enter); },
     capture_outcome::pending, true, 0},
    {"EscapeIsCancel", [](fixture_window &w) { w.content->on_key(desktop::key::escape); }, capture_outcome::cancelled,
     false, 0},
    {"EraseIsClear", [](fixture_window &w) { sign(w); sign(w); w.content->on_key(desktop::key::erase); },
     capture_outcome::pending, false, 0},
    {"OtherKeysDoNothing", [](fixture_window &w) { sign(w); w.content->on_key(desktop::key::other); },
     capture_outcome::pending, false, 1},
    {"TheTimeoutEndsAPendingCapture", [](fixture_window &w) { sign(w); w.content->time_out(); },
     capture_outcome::timed_out, false, 1},
    {"TheFirstOutcomeStands",
     [](fixture_window &w) {
       // Signed first, then a timeout, erase, cancel and a lost display. None of these may replace
       // the outcome, and erase must not take the signed stroke away, so 1 remains.
       sign(w);
       w.click(ok);
       w.content->time_out();
       w.content->on_key(desktop::key::erase);
       w.click(cancel);
       w.content->on_display_lost();
     },
     capture_outcome::signed_in, false, 1},
    {"NothingIsWrittenAfterTheOutcome",
     [](fixture_window &w) { w.content->time_out(); sign(w); w.click(ok); }, capture_outcome::timed_out, false, 0},
};

// GoogleTest finds this by argument type and prints the case's name on failure. Without it the
// struct would be shown as raw bytes.
void PrintTo(const input_case &c, std::ostream *os) { *os << c.name; }

class CaptureWindowInput : public testing::TestWithParam<input_case> {};

TEST_P(CaptureWindowInput, GivesItsOutcome) {
  const input_case &c = GetParam();
  fixture_window w;
  c.input(w);
  EXPECT_EQ(w.content->outcome(), c.outcome);
  // The event and the outcome must agree both ways: set once there is an outcome, and unset while
  // the capture is pending, even after a refusal.
  EXPECT_EQ(w.event_set(), c.outcome != capture_outcome::pending);
  EXPECT_EQ(w.content->message(), c.refused_line ? empty_signature_message : "");
  EXPECT_EQ(w.content->strokes().strokes.size(), c.strokes);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureWindowInput, testing::ValuesIn(input_cases),
                         [](const testing::TestParamInfo<input_case> &i) { return i.param.name; });

TEST(CaptureWindow, StrokesAndPointsAreBounded) {
  fixture_window w;
  // A press and release on one spot is already a stroke. Five more than the limit are made, and
  // the surplus has to be dropped while the earlier ones stay.
  for (size_t i = 0; i < quillmere::ink::max_strokes + 5; ++i) {
    w.pointer(kind::press, in_area(0.5, 0.5));
    w.pointer(kind::release, in_area(0.5, 0.5));
  }
  EXPECT_EQ(w.content->strokes().strokes.size(), quillmere::ink::max_strokes);
}

// A shown window that only counts the redraws asked of it.
class counting_window final : public desktop::window {
 public:
  void redraw() override { ++redraws; }
  void close() override {}
  bool is_open() const override { return true; }
  int redraws = 0;
};

TEST(CaptureWindow, ChangesAskTheAttachedWindowToRedraw) {
  fixture_window w;
  counting_window shown;
  w.content->attach(&shown);
  sign(w);
  // One redraw for the press, four for the moves and one for the release.
  EXPECT_EQ(shown.redraws, 6);  // each sample
  w.click(ok);
  // Detaching stops requests from reaching shown, which is destroyed before w because it was
  // declared later. The count is taken afterwards, since the click on OK may have asked for
  // redraws too.
  w.content->attach(nullptr);
  const int seen = shown.redraws;
  w.content->on_key(desktop::key::erase);
  w.click(clear);
  EXPECT_EQ(shown.redraws, seen);
}

// The content drawn as a window would show it, at scale 1.
struct picture {
  cairo_surface_t *surface;
  explicit picture(capture_window &content) {
    double width = 0, height = 0;
    content.preferred_size(width, height);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
    cairo_t *cr = cairo_create(surface);
    content.draw(cr, width, height);
    cairo_destroy(cr);
    // Cairo asks for a flush before the pixels are read directly, as drawing may still be pending.
    cairo_surface_flush(surface);
  }
  ~picture() { cairo_surface_destroy(surface); }
  // The surface has one owner; a copy would destroy it twice.
  picture(const picture &) = delete;
  picture &operator=(const picture &) = delete;

  // Rows are a stride apart in bytes, which may be more than width times 4. The top byte of an
  // RGB24 pixel is undefined, so it is masked off before comparing. The spot must lie inside the
  // picture.
  uint32_t at(spot s) const {
    const unsigned char *row = cairo_image_surface_get_data(surface) + int(s.y) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t *>(row)[int(s.x)] & 0xFFFFFF;
  }
  // How many pixels of a box are not of the given colour.
  int other_than(const window_box &b, uint32_t colour) const {
    // The right and bottom edges are left out, so boxes that touch share no pixels. Each
    // comparison adds 0 or 1.
    int n = 0;
    for (int y = int(b.y); y < int(b.y + b.height); ++y)
      for (int x = int(b.x); x < int(b.x + b.width); ++x) n += at({double(x), double(y)}) != colour;
    return n;
  }
  // How many pixels of a box are mostly red.
  int reddish(const window_box &b) const {
    int n = 0;
    for (int y = int(b.y); y < int(b.y + b.height); ++y)
      for (int x = int(b.x); x < int(b.x + b.width); ++x) {
        const uint32_t p = at({double(x), double(y)});
        // Red above 0x80 with green below 0x60; blue is not looked at. White fails because its
        // green is 0xFF, and so does the grey background with 0xF0. Blended edges of red letters
        // count while they are red enough.
        n += (p >> 16 & 0xFF) > 0x80 && (p >> 8 & 0xFF) < 0x60;
      }
    return n;
  }
};

TEST(CaptureWindow, DrawsTheAreaTheStrokesTheTextsAndTheButtons) {
  fixture_window w;
  constexpr uint32_t white = 0xFFFFFF, background = 0xF0F0F0;
  const window_box &a = layout.signing_area;
  const window_box who_line{30, 14, 300, 20};
  // Starts 14 pixels above the baseline, because text stands on its baseline and reaches upwards.
  const window_box message_line{30, layout.message_baseline - 14, 400, 18};
  // A band 4 pixels high around 0.3 of the area's height, from 0.2 to 0.8 of its width: exactly
  // where the stroke is drawn further down.
  const window_box stroke_path{a.x + a.width * 0.2, a.y + a.height * 0.3 - 2, a.width * 0.6, 4};
  {
    picture blank(*w.content);
    EXPECT_EQ(blank.at(in_area(0.5, 0.3)), white);
    EXPECT_EQ(blank.other_than(stroke_path, white), 0);
    EXPECT_GT(blank.other_than(who_line, background), 50);  // "Ada Lovelace"
    for (const window_box *b : {&ok, &clear, &cancel}) {
      EXPECT_NE(blank.at({b->x + 3, b->y + 3}), background);
      // The pixel near the corner gives the button's own colour. Pixels that differ from it inside
      // the inset box must then come from the label, and the inset keeps the border out of the
      // count.
      EXPECT_GT(blank.other_than({b->x + 10, b->y + 8, b->width - 20, b->height - 16}, blank.at({b->x + 3, b->y + 3})), 20);
    }
    EXPECT_EQ(blank.reddish(message_line), 0);
  }
  w.stroke(in_area(0.2, 0.3), in_area(0.8, 0.3));
  w.click(ok);  // signed: the stroke stays drawn
  picture signed_in(*w.content);
  // The stroke is 0.6 of the width long, so a line even one pixel thick passes 0.5, while a few
  // separate dots would not.
  EXPECT_GT(signed_in.other_than(stroke_path, white), int(a.width * 0.5));
  EXPECT_NE(signed_in.at(in_area(0.5, 0.3)), white);
  // Well above the stroke the area is still white, so the ink count is not due to the whole area
  // changing colour.
  EXPECT_EQ(signed_in.at(in_area(0.5, 0.1)), white);
}

TEST(CaptureWindow, DrawsTheRefusalAndClearsTheStrokes) {
  fixture_window w;
  const window_box message_line{30, layout.message_baseline - 14, 400, 18};
  w.click(ok);
  // The temporary picture lives until the end of the statement, so its surface is still there
  // while the pixels are counted.
  EXPECT_GT(picture(*w.content).reddish(message_line), 30);
  w.stroke(in_area(0.2, 0.3), in_area(0.8, 0.3));
  EXPECT_NE(picture(*w.content).at(in_area(0.5, 0.3)), 0xFFFFFFu);
  w.content->on_key(desktop::key::erase);
  // Writing took the refusal away and erase took the stroke away. Neither may be left on the
  // surface or come back.
  picture cleared(*w.content);
  EXPECT_EQ(cleared.at(in_area(0.5, 0.3)), 0xFFFFFFu);
  EXPECT_EQ(cleared.reddish(message_line), 0);
}

// What the window gives is a signature the data format stores and the
// renderer draws: the round trip keeps every sample and the pad's facts.
TEST(CaptureWindow, TheSignedStrokesStoreAndRender) {
  fixture_window w;
  // Two strokes with different pressures, so the pressure channel takes part in the round trip as
  // well as positions and times.
  w.stroke(in_area(0.1, 0.7), in_area(0.5, 0.2), 0.8);
  w.stroke(in_area(0.5, 0.2), in_area(0.9, 0.7), 0.3);
  w.content->on_key(desktop::key::enter);
  ASSERT_EQ(w.content->outcome(), capture_outcome::signed_in);
  quillmere::sigdata::signature_record record;
  record.ink = w.content->strokes();
  record.pad_name = u"Quillmere capture window";
  auto bytes = quillmere::sigdata::write_signature(record);
  ASSERT_TRUE(bytes) << bytes.error;
  auto read = quillmere::sigdata::read_signature(*bytes.value);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(read.value->ink, record.ink);

  quillmere::render::render_options options;
  // 250 by 100 has the same 5 to 2 shape as the pad of 5000 by 2000 units.
  options.width = 250;
  options.height = 100;
  auto drawn = quillmere::render::render_strokes(read.value->ink, options);
  ASSERT_TRUE(drawn) << drawn.error;
  int inked = 0;
  // The mask drops the alpha byte, so any pixel whose colour is not pure white counts as ink.
  for (uint32_t p : drawn.value.straight_pixels()) inked += (p & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(inked, 200);
  EXPECT_EQ(drawn.value.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);  // the pad's corner: nothing written there
}

}  // namespace
