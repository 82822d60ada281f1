// Render and RenderRect: the signature drawn into a window of an Xvfb
// display of the suite's own and read back from the server, the named
// property "hWnd" that names the window, and the refusals without a
// display or a window.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sig_obj_pictures.h"
#include "support/x_display.h"

using namespace quillmere::components::testing;
using namespace quillmere::components::testing::pictures;
using namespace QmSigCOMLib;

namespace {

// Checks drawing into an X window, first the refusals and then the pixels. The refusals run from a
// table of display names and window ids. For the drawing tests, a fixture keeps one virtual
// display for the suite, and each test that draws opens its own x_window on it, passes the id to
// the signature with set_window, calls Render or RenderRect and reads the pixels back over the
// window's own connection. The window has to exist on the server before its id is used, which the
// x_window constructor ensures.
struct window_case {
  const char *what;
  const char *display;
  uint64_t window;
  HRESULT hr;
  const char16_t *reason;
};

class SigObjWindowDrawing : public ::testing::TestWithParam<window_case> {};

TEST_P(SigObjWindowDrawing, RenderAndRenderRectAnswerAClearError) {
  const window_case &c = GetParam();
  // Declared ahead of the signature and kept to the end of the body, so both drawing calls below
  // run under this display setting.
  display_variable display(c.display);
  auto signature = signature_of(a_word);
  set_window(signature.get(), c.window);
  EXPECT_EQ(signature->Render(0, 0, 200, 100, 2, 0, 1, 0, 0), c.hr);
  // The error is taken between the two calls, so each description is matched to the call that set
  // it.
  EXPECT_EQ(take_error().description, u"Render: " + std::u16string(c.reason));
  EXPECT_EQ(signature->RenderRect(0, 0, 200, 100, 0xFFFFFF, 0, 2, 0, 96, 0, 0), c.hr);
  EXPECT_EQ(take_error().description, u"RenderRect: " + std::u16string(c.reason));
}

// An unset and an empty display name give the same answer. The no_window row names the display
// that the last row cannot reach, yet it is refused for the window: the missing window is noticed
// before a connection is tried.
INSTANTIATE_TEST_SUITE_P(
    Displays, SigObjWindowDrawing,
    ::testing::Values(
        window_case{"no_display", nullptr, 0x1234, E_FAIL, u"there is no display to draw on (DISPLAY is not set)"},
        window_case{"empty_display", "", 0x1234, E_FAIL, u"there is no display to draw on (DISPLAY is not set)"},
        window_case{"no_window", ":9731", 0, E_INVALIDARG,
                    u"there is no window to draw into (the named property \"hWnd\" holds none)"},
        window_case{"a_display_that_cannot_be_reached", ":9731", 0x1234, E_FAIL,
                    u"cannot connect to the display \":9731\""}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(SigObjWindowProperty, HWndIsANamedPropertyOfTypeUi8) {
  auto signature = signature_of(nullptr);
  set_window(signature.get(), 0x2A00007);
  bstr name(u"hWnd");
  variant read;
  ASSERT_EQ(signature->GetProperty(name.get(), read.get()), S_OK);
  ASSERT_EQ(V_VT(read.get()), VT_UI8);
  EXPECT_EQ(V_UI8(read.get()), 0x2A00007u);
  variant text;
  set_text(text, u"not a window");
  // Starts true, so the refused call has to write false itself even though it returns an error.
  VARIANT_BOOL done = VARIANT_TRUE;
  EXPECT_EQ(signature->SetProperty(name.get(), *text.get(), &done), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(take_error().description, u"SetProperty: \"hWnd\" takes a window handle (VT_UI8)");
  EXPECT_EQ(done, VARIANT_FALSE);
}

// A black 300 x 200 window on an Xvfb display of the suite's own, and its
// pixels read back from the server.
class x_window {
 public:
  // xcb_connect returns a connection object even on failure, which must still be disconnected. The
  // early return therefore leaves id_ at 0 and the destructor needs no condition.
  explicit x_window(const std::string &display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    id_ = xcb_generate_id(connection_);
    const uint32_t black[] = {screen->black_pixel};
    // Size, depth and visual matter to the tests: 300 x 200 leaves a margin around the drawn
    // rectangles, and the depth and visual come from the root window, on whose pixel layout
    // pixels() depends.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, black);
    xcb_map_window(connection_, id_);
    // Waiting for a reply makes sure that the server has handled the create and map requests
    // before the constructor returns. Without it, a drawing call on another connection could name
    // a window that does not exist yet. The reply itself is of no interest and is freed.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  // A copy would disconnect the same connection twice.
  x_window(const x_window &) = delete;
  x_window &operator=(const x_window &) = delete;
  ~x_window() { xcb_disconnect(connection_); }

  uint32_t id() const { return id_; }
  // 0xRRGGBB of each pixel of a rectangle, top row first.
  std::vector<uint32_t> pixels(int16_t x, int16_t y, uint16_t w, uint16_t h) const {
    std::vector<uint32_t> out;
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, x, y, w, h, ~0u), nullptr);
    // The server refuses a rectangle that reaches outside the window, and then there is no reply;
    // callers get an empty vector.
    if (!image) return out;
    const uint8_t *data = xcb_get_image_data(image);
    // Pixel i starts at byte 4 * i. Bytes 56 34 12 00 become 0x12 << 16 | 0x34 << 8 | 0x56, which
    // is 0x123456; the fourth byte is ignored.
    for (size_t i = 0; i < size_t(w) * h; ++i)  // 24-bit depth, 32 bits a pixel, blue first
      out.push_back(uint32_t(data[4 * i + 2]) << 16 | uint32_t(data[4 * i + 1]) << 8 | data[4 * i]);
    std::free(image);
    return out;
  }
  // The fallback has bits above the lower 24 set, so a failed read cannot equal a real pixel
  // value.
  uint32_t pixel(int16_t x, int16_t y) const {
    const auto one = pixels(x, y, 1, 1);
    return one.empty() ? 0xDEADBEEF : one[0];
  }

 private:
  xcb_connection_t *connection_;
  uint32_t id_ = 0;
};

class SigObjOnADisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new qmvk_test::virtual_display; }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  // A fatal failure here skips the test body and reports why the display did not start.
  void SetUp() override { ASSERT_TRUE(display_->started()) << display_->error(); }
  static qmvk_test::virtual_display *display_;
};
qmvk_test::virtual_display *SigObjOnADisplay::display_ = nullptr;

bool any_of(const std::vector<uint32_t> &pixels, uint32_t rgb) {
  return std::find(pixels.begin(), pixels.end(), rgb) != pixels.end();
}

TEST_F(SigObjOnADisplay, RenderDrawsIntoTheRectangleOnWhite) {
  x_window window(display_->name());
  auto signature = signature_of(a_word);
  set_window(signature.get(), window.id());
  // The rectangle covers x 50 to 249 and y 40 to 139. So (51, 41) lies just inside its corner,
  // while (10, 10) and (260, 150) lie outside and must stay black.
  ASSERT_EQ(signature->Render(50, 40, 200, 100, 4, LONG(ink_color), 0, 0, 0), S_OK);
  EXPECT_EQ(window.pixel(51, 41), 0xFFFFFFu);  // the rectangle's background
  EXPECT_EQ(window.pixel(10, 10), 0x000000u);  // outside it the window is as it was
  EXPECT_EQ(window.pixel(260, 150), 0x000000u);
  EXPECT_TRUE(any_of(window.pixels(50, 40, 200, 100), ink_color));
}

TEST_F(SigObjOnADisplay, ATransparentRenderLeavesTheWindowUnderTheInk) {
  x_window window(display_->name());
  auto signature = signature_of(a_word);
  set_window(signature.get(), window.id());
  // Same call as in the test before except for the 1 after the ink colour, which leaves the
  // background unpainted; (51, 41) therefore stays black.
  ASSERT_EQ(signature->Render(50, 40, 200, 100, 4, LONG(ink_color), 1, 0, 0), S_OK);
  EXPECT_EQ(window.pixel(51, 41), 0x000000u);
  EXPECT_TRUE(any_of(window.pixels(50, 40, 200, 100), ink_color));
}

TEST_F(SigObjOnADisplay, RenderRectPaintsItsBackgroundColour) {
  x_window window(display_->name());
  auto signature = signature_of(a_word);
  set_window(signature.get(), window.id());
  ASSERT_EQ(signature->RenderRect(0, 0, 200, 100, LONG(back_color), LONG(ink_color), 4, RenderColor24BPP, 96, 5, 5),
            S_OK);
  EXPECT_EQ(window.pixel(1, 1), back_color);
  EXPECT_EQ(window.pixel(250, 150), 0x000000u);
  const auto drawn = window.pixels(0, 0, 200, 100);
  EXPECT_TRUE(any_of(drawn, ink_color));
  // Without _colorAntiAlias beside the depth, only the two colours.
  EXPECT_EQ(std::set<uint32_t>(drawn.begin(), drawn.end()), (std::set<uint32_t>{ink_color, back_color}));
}

TEST_F(SigObjOnADisplay, AWindowIdTheDisplayDoesNotKnowIsRefused) {
  auto signature = signature_of(a_word);
  // No window was made with this id, so the refusal comes from the server's answer. The message
  // gives the id in lower-case hexadecimal.
  set_window(signature.get(), 0x3FFFFFF);
  EXPECT_EQ(signature->Render(0, 0, 20, 10, 2, 0, 0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(take_error().description,
            u"Render: the window 0x3ffffff is not a window of the display \"" +
                std::u16string(display_->name().begin(), display_->name().end()) + u"\"");
}

}  // namespace
