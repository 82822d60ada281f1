// A capture signed by the pointer in the capture window on an Xvfb display
// of the suite's own, driven by xdotool: signed and confirmed with OK, then
// verified and rendered; cleared then cancelled; timed out; refused while
// another capture window is open. The capture runs in an apartment of its
// own, called through proxies as the library calls it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "apartment.h"
#include "capture_window.h"
#include "component_support.h"
#include "quillmere/com/signature.h"
#include "support/com_object.h"
#include "support/x_display.h"
#include "shell_commands.h"
#include "x_requests.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;
namespace sig = quillmere::components::signature;

namespace {

// The capture window as xdotool finds it, and its scale to the layout.
struct shown_window {
  std::string id;
  double scale = 1;

  // Waits up to ten seconds for the window to be shown.
  static shown_window find() {
    shown_window w;
    const std::string ids = output_of("timeout 30 xdotool search --sync --onlyvisible --name '^Sign here$' 2>/dev/null");
    w.id = ids.substr(0, ids.find('\n'));
    const std::string shell = output_of("xdotool getwindowgeometry --shell " + w.id);
    const size_t at = shell.find("WIDTH=");
    if (!w.id.empty() && at != std::string::npos)
      w.scale = std::stod(shell.substr(at + 6)) / sig::capture_window_layout().width;
    return w;
  }
  explicit operator bool() const { return !id.empty(); }

  std::string at(double x, double y) const {
    return " mousemove --window " + id + " " + std::to_string(int(x * scale)) + " " + std::to_string(int(y * scale));
  }
  std::string at(const sig::window_box &b) const { return at(b.x + b.width / 2, b.y + b.height / 2); }
  // A stroke across the signing area, from one fraction of it to another.
  bool stroke(double fx0, double fy0, double fx1, double fy1) const {
    const sig::window_box &a = sig::capture_window_layout().signing_area;
    std::string command = "xdotool" + at(a.x + a.width * fx0, a.y + a.height * fy0) + " mousedown 1";
    for (int i = 1; i <= 8; ++i)
      command += at(a.x + a.width * (fx0 + (fx1 - fx0) * i / 8), a.y + a.height * (fy0 + (fy1 - fy0) * i / 8)) +
                 " sleep 0.02";
    return run(command + " mouseup 1");
  }
  bool click(const sig::window_box &b) const { return run("xdotool" + at(b) + " click 1"); }
  // Typed as a person does, with the pointer over the window (the focus
  // follows the pointer on a display without a window manager).
  bool key(const char *name) const { return run("xdotool" + at(5, 5) + " key " + name); }
};

class CaptureOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new qmvk_test::virtual_display;
    if (display_->started()) shows_windows_ = probe();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(display_->started()) << display_->error();
    // A missing tool or a room that opens no window fails: the suite is promised.
    ASSERT_TRUE(run("xdotool version")) << "xdotool is not installed";
    ASSERT_TRUE(shows_windows_) << "no capture window opened on the suite's display";
  }

  // A capture with a short limit: status 100 when no window can open.
  static bool probe() {
    qmvk_test::com_scope mta(COINIT_MULTITHREADED);
    apartment_thread sta;
    auto capture = proxy<IDynamicCapture2>(sta, CLSID_DynamicCapture);
    auto control = proxy<ISigCtl2>(sta, CLSID_SigCtl);
    if (!capture || !control || FAILED(capture->put_Timeout(50))) return false;
    VARIANT none{};
    LONG status = -1;
    return SUCCEEDED(capture->Capture(control.get(), none, none, none, none, &status)) && status == 2;
  }

  template <class I> static com_ptr<I> proxy(apartment_thread &sta, REFCLSID clsid) {
    com_ptr<I> p;
    sta.create([&](REFIID iid, void **out) { return signature_module().create_raw(clsid, iid, out); }, __uuidof(I),
               p.put_void());
    return p;
  }

  // Runs a capture through the proxies while `person` acts on the window.
  template <class Person> HRESULT capture_with(Person person, LONG &status, IDispatch *hash = nullptr,
                                               IDispatch *key = nullptr) {
    bool acted = false;
    std::thread driver([&] {
      const shown_window w = shown_window::find();
      acted = w && person(w);
    });
    variant who, why, h, k;
    set_text(who, u"Ada Lovelace");
    set_text(why, u"I approve");
    V_VT(h.get()) = VT_DISPATCH;
    V_DISPATCH(h.get()) = hash;
    if (hash) hash->AddRef();
    V_VT(k.get()) = VT_DISPATCH;
    V_DISPATCH(k.get()) = key;
    if (key) key->AddRef();
    const HRESULT hr = capture->Capture(control.get(), *who.get(), *why.get(), *h.get(), *k.get(), &status);
    driver.join();
    EXPECT_TRUE(acted) << "the capture window was not found or xdotool failed";
    return hr;
  }

  static inline qmvk_test::virtual_display *display_ = nullptr;
  static inline bool shows_windows_ = false;
  qmvk_test::com_scope mta_{COINIT_MULTITHREADED};
  apartment_thread sta_;
  com_ptr<IDynamicCapture2> capture = proxy<IDynamicCapture2>(sta_, CLSID_DynamicCapture);
  com_ptr<ISigCtl2> control = proxy<ISigCtl2>(sta_, CLSID_SigCtl);
  const sig::capture_layout &layout = sig::capture_window_layout();
};

std::string picture_path(const char *name) { return ::testing::TempDir() + name; }

TEST_F(CaptureOnScreen, SignedWithThePointerAndOkIsVerifiedAndRendered) {
  auto hash = proxy<IHash>(sta_, CLSID_Hash);
  auto key = proxy<IKey>(sta_, CLSID_Key);
  ASSERT_TRUE(hash && key);
  ASSERT_EQ(hash->put_Type(HashType_SHA256), S_OK);
  variant data, secret;
  set_text(data, u"Pay 100 EUR to Acme");
  set_text(secret, u"a secret of the test");
  ASSERT_EQ(hash->Add(*data.get()), S_OK);
  ASSERT_EQ(key->Set(KeyType_SHA256, *secret.get()), S_OK);

  const std::string screenshot = picture_path("capture_window_signed.xwd");
  LONG status = -1;
  ASSERT_EQ(capture_with(
                [&](const shown_window &w) {
                  return w.stroke(0.1, 0.7, 0.4, 0.3) && w.stroke(0.4, 0.3, 0.8, 0.7) &&
                         run("xwd -silent -id " + w.id + " -out " + screenshot) && w.click(layout.ok);
                },
                status, hash.get(), key.get()),
            S_OK);
  EXPECT_EQ(status, 0);
  com_ptr<ISigObj> signature;
  ASSERT_EQ(control->get_Signature(signature.put()), S_OK);
  ASSERT_TRUE(signature);
  LONG check = -1;
  EXPECT_EQ(signature->CheckSignedData(hash.get(), &check), S_OK);
  EXPECT_EQ(check, 0);
  variant key_value;
  V_VT(key_value.get()) = VT_DISPATCH;
  V_DISPATCH(key_value.get()) = key.get();
  key->AddRef();
  EXPECT_EQ(signature->CheckIntegrity(*key_value.get(), &check), S_OK);
  EXPECT_EQ(check, 0);
  bstr who;
  ASSERT_EQ(signature->get_Who(who.put()), S_OK);
  EXPECT_EQ(bstr_view(who.get()), u"Ada Lovelace");

  com_ptr<ISigObj3> drawing;
  ASSERT_EQ(signature->QueryInterface(IID_ISigObj3, drawing.put_void()), S_OK);
  const std::string rendered = picture_path("capture_window_signed.png");
  bstr file(std::u16string(rendered.begin(), rendered.end())), png(u"image/png");
  variant written;
  ASSERT_EQ(drawing->RenderBitmap(file.get(), 500, 200, png.get(), 2, 0, 0xFFFFFF, 0, 0, RenderOutputFilename,
                                  written.get()),
            S_OK);
  EXPECT_GT(std::filesystem::file_size(rendered), 500u);
  EXPECT_GT(std::filesystem::file_size(screenshot), 0u);
}

TEST_F(CaptureOnScreen, ClearThenCancelLeavesTheControlWithoutASignature) {
  LONG status = -1;
  ASSERT_EQ(capture_with([&](const shown_window &w) { return w.stroke(0.2, 0.5, 0.8, 0.5) && w.click(layout.clear) &&
                                                             w.click(layout.cancel); },
                         status),
            S_OK);
  EXPECT_EQ(status, 1);
  com_ptr<ISigObj> signature;
  ASSERT_EQ(control->get_Signature(signature.put()), S_OK);
  EXPECT_FALSE(signature);
}

TEST_F(CaptureOnScreen, KeysRefuseAnEmptyOkAndCancelWithEscape) {
  LONG status = -1;
  ASSERT_EQ(capture_with([&](const shown_window &w) { return w.key("Return") && w.key("Escape"); }, status), S_OK);
  EXPECT_EQ(status, 1);
}

TEST_F(CaptureOnScreen, TheTimeoutAnswersTwo) {
  ASSERT_EQ(capture->put_Timeout(1500), S_OK);
  LONG status = -1;
  ASSERT_EQ(capture_with([&](const shown_window &w) { return w.stroke(0.2, 0.5, 0.8, 0.5); }, status), S_OK);
  EXPECT_EQ(status, 2);
}

TEST_F(CaptureOnScreen, ASecondCaptureWhileTheWindowIsOpenIsRefused) {
  auto second = proxy<IDynamicCapture2>(sta_, CLSID_DynamicCapture);
  ASSERT_TRUE(second);
  HRESULT refused = S_OK;
  LONG status = -1;
  ASSERT_EQ(capture_with(
                [&](const shown_window &w) {
                  qmvk_test::com_scope peer(COINIT_MULTITHREADED);
                  VARIANT none{};
                  LONG other = -1;
                  refused = second->Capture(control.get(), none, none, none, none, &other);
                  return w.key("Escape");
                },
                status),
            S_OK);
  EXPECT_EQ(refused, E_ACCESSDENIED);
  EXPECT_EQ(status, 1);
}

TEST_F(CaptureOnScreen, TheWindowManagersCloseCancels) {
  LONG status = -1;
  ASSERT_EQ(capture_with(
                [&](const shown_window &w) {
                  return w.stroke(0.2, 0.5, 0.8, 0.5) && ask_to_close(display_->name(), std::stoull(w.id));
                },
                status),
            S_OK);
  EXPECT_EQ(status, 1);
  com_ptr<ISigObj> signature;
  ASSERT_EQ(control->get_Signature(signature.put()), S_OK);
  EXPECT_FALSE(signature);
}

TEST_F(CaptureOnScreen, OpensOverTheWindowInTheControlsHwnd) {
  const placed_window owner(display_->name(), 230, 200, 200, 100);  // its centre: 330, 250
  ASSERT_NE(owner.id(), 0u);
  bstr name(u"hWnd");
  VARIANT handle{};
  V_VT(&handle) = VT_UI8;
  V_UI8(&handle) = owner.id();
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(control->SetProperty(name.get(), handle, &done), S_OK);
  std::string geometry;
  LONG status = -1;
  ASSERT_EQ(capture_with(
                [&](const shown_window &w) {
                  geometry = output_of("xdotool getwindowgeometry --shell " + w.id);
                  return w.key("Escape");
                },
                status),
            S_OK);
  EXPECT_EQ(status, 1);
  auto value = [&](const char *field) {
    const size_t at = geometry.find(field);
    return at == std::string::npos ? -1000 : std::stoi(geometry.substr(at + std::strlen(field)));
  };
  EXPECT_NEAR(value("X=") + value("WIDTH=") / 2.0, 330, 2) << geometry;
  EXPECT_NEAR(value("Y=") + value("HEIGHT=") / 2.0, 250, 2) << geometry;
}

// Disabled while the room's thread ends the process on a killed server:
// libX11's default I/O error handler exits before the room's exit handler
// can take the windows down (connection.cpp, XPending after the hang-up).
// Passes against a room that installs a returning XSetIOErrorHandler.
TEST_F(CaptureOnScreen, AKilledDisplayEndsTheCaptureWithAnError) {
  const std::string suite_display = display_->name();
  {
    qmvk_test::virtual_display doomed;  // the capture's display from here
    ASSERT_TRUE(doomed.started()) << doomed.error();
    LONG status = -1;
    const HRESULT hr = capture_with(
        [&](const shown_window &w) {
          const bool drawn = w.stroke(0.2, 0.5, 0.8, 0.5);
          doomed.end_server();
          return drawn;
        },
        status);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(take_error().description, u"Capture: the display was lost during the capture");
  }
  setenv("DISPLAY", suite_display.c_str(), 1);
}

}  // namespace
