// The boxes' text fills Cairo's and fontconfig's caches, which would
// otherwise show as leaks at the suite's end.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace {

class font_caches_released : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
const auto *const release_font_caches = ::testing::AddGlobalTestEnvironment(new font_caches_released);

}  // namespace
