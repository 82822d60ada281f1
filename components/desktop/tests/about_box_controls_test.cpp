// The controls' AboutBox on an Xvfb display of the test's own: the box of
// each control shows, the call waits for it and returns S_OK once Escape
// has closed it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>

#include "component_support.h"
#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"
#include "support/x_display.h"
#include "x_probe.h"

namespace {

using namespace quillmere::components::testing;
using namespace std::chrono_literals;

struct control_row {
  const char *name;
  const char *title;
  // Blocks until the box is closed, so the test runs it on another thread.
  HRESULT (*about)();
};
// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const control_row &row, std::ostream *out) { *out << row.name; }

// A control that cannot be created gives E_NOINTERFACE rather than a null call, and no box then
// appears for the test to find.
HRESULT signature_about() {
  auto control = signature_module().create<QmSigCOMLib::ISigCtl2>(QmSigCOMLib::CLSID_SigCtl);
  return control ? control->AboutBox() : E_NOINTERFACE;
}
HRESULT wizard_about() {
  auto control = wizard_module().create<QmWizCOMLib::IWizCtl>(QmWizCOMLib::CLSID_WizCtl);
  return control ? control->AboutBox() : E_NOINTERFACE;
}

class ControlAboutBox : public ::testing::TestWithParam<control_row> {
 protected:
  void SetUp() override { ASSERT_TRUE(display_.started()) << display_.error(); }
  qmvk_test::virtual_display display_;
};

TEST_P(ControlAboutBox, ShowsUntilEscapeClosesIt) {
  // The async policy forces a real thread; a deferred call would not start before get(), and no
  // box would show.
  auto call = std::async(std::launch::async, GetParam().about);
  const std::uint64_t id = qmvk_test::find_window(GetParam().title);
  ASSERT_NE(id, 0u) << "no box named " << GetParam().title;
  // A zero wait only polls: timeout means that AboutBox has not returned while its box is on the
  // screen.
  EXPECT_EQ(call.wait_for(0ms), std::future_status::timeout) << "AboutBox waits for the box";
  bool ok = false;
  const std::string output = qmvk_test::xdotool("windowfocus --sync " + std::to_string(id) + " key Escape", ok);
  EXPECT_TRUE(ok) << output;
  if (call.wait_for(5s) != std::future_status::ready) {
    // FAIL returns from the test, and the destructor of a std::async future waits for its thread,
    // so the box is asked to close first.
    qmvk_test::x_probe().ask_to_close(id);  // not to hang the suite
    FAIL() << "the about box did not close";
  }
  EXPECT_EQ(call.get(), S_OK);
  EXPECT_FALSE(qmvk_test::x_probe().place_of(id).exists);
}

// Each title must match the box's whole window name, because find_window anchors the search at
// both ends.
const control_row control_rows[] = {
    {"signature_control", "About Quillmere signature control", signature_about},
    {"wizard_control", "About Quillmere wizard control", wizard_about},
};
INSTANTIATE_TEST_SUITE_P(Controls, ControlAboutBox, ::testing::ValuesIn(control_rows),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
