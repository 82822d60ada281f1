// The layer's one UTF-8/UTF-16 codec (text/utf.h): what each ill-formed
// sequence becomes. The lenient forms give one U+FFFD per maximal subpart, as
// MultiByteToWideChar with CP_UTF8 does on Windows; the strict forms refuse.
#include <gtest/gtest.h>

#include <string>

#include "text/utf.h"

namespace {

// Runs tables of sequences through the conversions in both directions and checks the lenient,
// strict and checking functions against one row. A row holds the input, the lenient output and a
// flag; the flag decides both what the check must answer and whether the strict form yields a
// value. A strict value must equal the lenient output, so one expected text serves both. The
// second half mirrors the first with the encodings swapped.
struct utf8_case {
  const char *name;
  std::string utf8;
  std::u16string utf16;  // the lenient conversion
  bool well_formed;
};

// gtest picks this up by argument-dependent lookup; without it a failing row would be shown as a
// dump of the struct's bytes.
void PrintTo(const utf8_case &c, std::ostream *os) { *os << c.name; }

class Utf8ToUtf16 : public testing::TestWithParam<utf8_case> {};

TEST_P(Utf8ToUtf16, ReplacesEachMaximalSubpart) {
  const auto &c = GetParam();
  EXPECT_EQ(qm::text::utf8_to_utf16(c.utf8), c.utf16);
  EXPECT_EQ(qm::text::is_well_formed(c.utf8), c.well_formed);
  const auto strict = qm::text::utf8_to_utf16_strict(c.utf8);
  EXPECT_EQ(strict.has_value(), c.well_formed);
  // EXPECT_EQ does not end the test, so an unexpectedly empty result still gets here and must not
  // be dereferenced.
  if (strict) {
    EXPECT_EQ(*strict, c.utf16);
  }
}

// E0 allows only A0 to BF next, so in E0 80 AF no two bytes belong together and three U+FFFD come
// out; E2 82 is a good start cut short by 'a', so it gives one. The embedded NUL needs the
// explicit length 3, since a plain literal would end at it. Literals are split before "b" and "a"
// because those letters would extend the hex escape.
INSTANTIATE_TEST_SUITE_P(Sequences, Utf8ToUtf16, testing::Values(
    utf8_case{"ascii", "abc", u"abc", true},
    utf8_case{"two_three_and_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600", true},
    utf8_case{"highest_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    utf8_case{"embedded_nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    utf8_case{"overlong_nul", "a\xC0\x80" "b", u"a\uFFFD\uFFFDb", false},
    utf8_case{"overlong_three_bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
    utf8_case{"overlong_four_bytes", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    utf8_case{"encoded_high_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    utf8_case{"encoded_low_surrogate", "\xED\xBF\xBF" "x", u"\uFFFD\uFFFD\uFFFDx", false},
    utf8_case{"past_the_last_code_point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    utf8_case{"lead_bytes_f5_to_ff", "\xF5\x80\xFF", u"\uFFFD\uFFFD\uFFFD", false},
    utf8_case{"lone_continuation", "\x80" "a", u"\uFFFDa", false},
    utf8_case{"truncated_three_bytes", "\xE2\x82" "a", u"\uFFFDa", false},
    utf8_case{"truncated_four_bytes_at_end", "a\xF0\x9F\x98", u"a\uFFFD", false},
    utf8_case{"truncated_then_complete", "\xF0\x9F\xF0\x9F\x98\x80", u"\uFFFD\U0001F600", false}));

struct utf16_case {
  const char *name;
  std::u16string utf16;
  std::string utf8;  // the lenient conversion
  bool well_formed;
};

void PrintTo(const utf16_case &c, std::ostream *os) { *os << c.name; }

class Utf16ToUtf8 : public testing::TestWithParam<utf16_case> {};

TEST_P(Utf16ToUtf8, ReplacesEachUnpairedSurrogate) {
  const auto &c = GetParam();
  EXPECT_EQ(qm::text::utf16_to_utf8(c.utf16), c.utf8);
  EXPECT_EQ(qm::text::is_well_formed(c.utf16), c.well_formed);
  const auto strict = qm::text::utf16_to_utf8_strict(c.utf16);
  EXPECT_EQ(strict.has_value(), c.well_formed);
  if (strict) {
    EXPECT_EQ(*strict, c.utf8);
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf16ToUtf8, testing::Values(
    utf16_case{"basic_plane", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC", true},
    utf16_case{"surrogate_pair", u"\U0001F600", "\xF0\x9F\x98\x80", true},
    utf16_case{"lone_high_surrogate", u"a\xD83D" "b", "a\xEF\xBF\xBD" "b", false},
    utf16_case{"high_surrogate_at_end", u"a\xD83D", "a\xEF\xBF\xBD", false},
    utf16_case{"lone_low_surrogate", u"\xDE00" "a", "\xEF\xBF\xBD" "a", false},
    utf16_case{"reversed_pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    utf16_case{"two_highs_then_low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", false}));

}  // namespace
