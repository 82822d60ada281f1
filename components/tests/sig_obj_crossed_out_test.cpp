// CrossedOut on small hand-made inks: a stroke across most of the ink's
// width that crosses more than half of the other strokes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sig_obj_pictures.h"

using namespace quillmere::components::testing;
using namespace quillmere::components::testing::pictures;
using namespace QmSigCOMLib;

namespace {

struct crossing_case {
  const char *what;
  const char16_t *traces;  // the <trace> elements
  bool crossed_out;
};

class SigObjCrossedOut : public ::testing::TestWithParam<crossing_case> {};

TEST_P(SigObjCrossedOut, AStrokeAcrossTheInkCrossingMostOthers) {
  const crossing_case &c = GetParam();
  const std::u16string inkml =
      std::u16string(u"<ink xmlns=\"http://www.w3.org/2003/InkML\">") + c.traces + u"</ink>";
  auto signature = signature_of(inkml.c_str());
  // Starting from true makes the false cases depend on the getter writing its answer.
  VARIANT_BOOL crossed = VARIANT_TRUE;
  ASSERT_EQ(signature->get_CrossedOut(&crossed), S_OK);
  EXPECT_EQ(crossed, c.crossed_out ? VARIANT_TRUE : VARIANT_FALSE);
}

// A zigzag over x 0 to 200 and y 0 to 100. An underline at y 120 misses it, and a bar from x 90 to
// 110 crosses it but spans 20 of the 200 units.
#define WORD u"<trace>0 50, 50 0, 100 100, 150 0, 200 50</trace>"
// Three strokes for a strike at y 50: the first two span y 0 to 100 and are crossed, the third
// starts at y 60 and is missed, so 2 of 3 is more than half.
#define LETTERS_2_OF_3 \
  u"<trace>0 0, 30 100, 60 0</trace><trace>70 0, 100 100, 130 0</trace><trace>140 60, 170 100, 200 60</trace>"
// Here the second stroke also starts at y 60, so the strike meets 1 of 3, less than half.
#define LETTERS_1_OF_3 \
  u"<trace>0 0, 30 100, 60 0</trace><trace>70 60, 100 100, 130 60</trace><trace>140 60, 170 100, 200 60</trace>"

// In the last case the dots would make three other traces with one crossed, hence false, if they
// counted; true shows that they are left out.
INSTANTIATE_TEST_SUITE_P(
    Inks, SigObjCrossedOut,
    ::testing::Values(crossing_case{"one_stroke", WORD, false},
                      crossing_case{"a_word_struck_through", WORD u"<trace>0 40, 200 60</trace>", true},
                      crossing_case{"an_underline_below", WORD u"<trace>0 120, 200 120</trace>", false},
                      crossing_case{"a_short_bar_across", WORD u"<trace>90 40, 110 40</trace>", false},
                      crossing_case{"a_strike_crossing_two_of_three", LETTERS_2_OF_3 u"<trace>0 50, 200 50</trace>",
                                    true},
                      crossing_case{"a_strike_crossing_one_of_three", LETTERS_1_OF_3 u"<trace>0 50, 200 50</trace>",
                                    false},
                      crossing_case{"dots_are_not_strokes_to_cross",
                                    WORD u"<trace>0 40, 200 60</trace><trace>20 20</trace><trace>180 80</trace>",
                                    true}),
    [](const auto &info) { return std::string(info.param.what); });

// A trace of n points along y = f(i), x from 0 to 200.
std::u16string trace_of(int n, double (*y)(int)) {
  std::string points;
  for (int i = 0; i < n; ++i) {
    if (i) points += ", ";
    // The x values run from 0 at i = 0 to 200 at i = n - 1, so n must be at least 2 to avoid
    // dividing by zero.
    points += std::to_string(200.0 * i / (n - 1)) + " " + std::to_string(y(i));
  }
  return u"<trace>" + std::u16string(points.begin(), points.end()) + u"</trace>";
}

bool crossed_out(const std::u16string &traces) {
  auto signature = signature_of((u"<ink xmlns=\"http://www.w3.org/2003/InkML\">" + traces + u"</ink>").c_str());
  VARIANT_BOOL crossed = VARIANT_FALSE;
  EXPECT_EQ(signature->get_CrossedOut(&crossed), S_OK);
  return crossed == VARIANT_TRUE;
}

// Ink far past 4,096 segments is judged on thinned strokes, with the same answer.
TEST(SigObjCrossedOutLarge, ThinnedStrokesKeepTheAnswer) {
  // The wave has 19,999 segments and swings between y 0 and 100 about ten times. The strike at 50
  // runs along its middle and the one at 150 stays clear of it.
  const std::u16string word = trace_of(20'000, [](int i) { return 50 + 50 * std::sin(i / 300.0); });
  EXPECT_TRUE(crossed_out(word + trace_of(60'000, [](int) { return 50.0; })));
  EXPECT_FALSE(crossed_out(word + trace_of(60'000, [](int) { return 150.0; })));
}

TEST(SigObjCrossedOutEmpty, NoSignatureIsNotCrossedOut) {
  auto signature = signature_of(nullptr);
  VARIANT_BOOL crossed = VARIANT_TRUE;
  ASSERT_EQ(signature->get_CrossedOut(&crossed), S_OK);
  EXPECT_EQ(crossed, VARIANT_FALSE);
}

}  // namespace
