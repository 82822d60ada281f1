// UTF-8 <-> UTF-16 conversion with Windows' rules for lengths, sizes,
// flags and ill-formed input. Portable.
#include <windows.h>

#include <gtest/gtest.h>

#include "text_test_support.h"

namespace {

using text_test::running_under_wine;
using text_test::show;
using text_test::show_bytes;

// Stored before each table-driven conversion. A call that fails without setting an error is then
// caught, because no row expects this number.
constexpr DWORD no_error = 0xFFFFFFFF;  // the call must leave the last error alone

// One call and its expected answer. A negative input_length means that the input ends at its
// terminator, which is then converted and counted in the result. In rows that succeed, the error
// field is not looked at.
struct to_wide_case {
  const char *label;
  const char *input;
  int input_length;
  DWORD flags;
  int capacity;  // 0: size query
  int result;
  DWORD error;  // checked when result is 0
  const WCHAR *output;  // `result` units, when capacity > 0
  const char *wine_differs;  // why Wine's answer is not Windows', or null
};

// Names the case in gtest's messages.
void PrintTo(const to_wide_case &c, std::ostream *os) {
  *os << c.label;
}

// Has no state of its own. It exists so that the rows below can be attached to the test by its
// name.
class MultiByteToWideCharTest : public testing::TestWithParam<to_wide_case> {};

TEST_P(MultiByteToWideCharTest, Converts) {
  const auto &c = GetParam();
  if (c.wine_differs && running_under_wine()) GTEST_SKIP() << c.wine_differs;
  WCHAR out[16];
  // The filler shows where the call stopped writing. The unit at index n is read afterwards, so a
  // row that is given a buffer must expect fewer than 16 units.
  for (auto &u : out) u = 0x2323;
  SetLastError(no_error);
  // A capacity of 0 is passed with a null buffer, which asks for the size and writes nothing.
  const int n = MultiByteToWideChar(CP_UTF8, c.flags, c.input, c.input_length, c.capacity ? out : NULL, c.capacity);
  // Has to stop the test on a mismatch, because n decides below how many units of both arrays are
  // read.
  ASSERT_EQ(n, c.result) << c.label;
  if (n == 0) {
    EXPECT_EQ(GetLastError(), c.error) << c.label;
  } else if (c.capacity) {
    // Compares by count and not up to a terminator, since some rows expect zeros inside or at the
    // end of the output.
    EXPECT_EQ(show(out, n), show(c.output, n)) << c.label;
    EXPECT_EQ(out[n], 0x2323) << c.label << ": wrote past its result";
  }
}

// Ill-formed input gives one U+FFFD for each longest run that could have begun a character. E2 82
// is such a run and gives one, while E0 cannot be followed by 80, so E0 80 80 gives three. Some
// literals are split, as in "\xfeff" "a", because a hex escape takes in every hex digit that
// follows and would swallow the a. Rows with a last text are skipped under Wine.
const to_wide_case to_wide_cases[] = {
    {"terminated input counts its terminator", "abc", -1, 0, 16, 4, 0, TEXT("abc\0"), nullptr},
    {"counted input has no terminator", "abc", 3, 0, 16, 3, 0, TEXT("abc"), nullptr},
    {"any negative length means terminated", "abc", -2, 0, 16, 4, 0, TEXT("abc\0"), nullptr},
    {"size query", "abc", -1, 0, 0, 4, 0, nullptr, nullptr},
    {"empty terminated string", "", -1, 0, 16, 1, 0, TEXT("\0"), nullptr},
    {"embedded terminator is converted", "a\0b", 3, 0, 16, 3, 0, TEXT("a\0b"), nullptr},
    {"buffer one short", "abc", -1, 0, 3, 0, ERROR_INSUFFICIENT_BUFFER, nullptr, nullptr},
    {"buffer far too small", "abc", -1, 0, 2, 0, ERROR_INSUFFICIENT_BUFFER, nullptr, nullptr},
    {"two- and three-byte forms", "\xc3\xa9\xe2\x82\xac", 5, 0, 16, 2, 0, TEXT("\x00e9\x20ac"), nullptr},
    {"four bytes give a surrogate pair", "\xf0\x9f\x98\x80", 4, 0, 16, 2, 0, TEXT("\xd83d\xde00"), nullptr},
    {"byte-order mark is kept", "\xef\xbb\xbf" "a", 4, 0, 16, 2, 0, TEXT("\xfeff" "a"), nullptr},
    {"noncharacter U+FFFF is well-formed", "\xef\xbf\xbf", 3, 0, 16, 1, 0, TEXT("\xffff"), nullptr},
    {"lone continuation byte", "a\x80z", 3, 0, 16, 3, 0, TEXT("a\xfffdz"), nullptr},
    {"bytes that never occur", "\xff\xfe", 2, 0, 16, 2, 0, TEXT("\xfffd\xfffd"), nullptr},
    {"truncated sequence at the end", "\xe2\x82", 2, 0, 16, 1, 0, TEXT("\xfffd"), nullptr},
    {"truncated sequence before text", "\xe2\x82x", 3, 0, 16, 2, 0, TEXT("\xfffdx"), nullptr},
    {"truncated four-byte sequence", "\xf0\x9f\x98", 3, 0, 16, 1, 0, TEXT("\xfffd"), nullptr},
    {"truncated sequence before a valid one", "\xe1\x80\xc2\x80", 4, 0, 16, 2, 0, TEXT("\xfffd\x0080"), nullptr},
    {"C0 is never a lead byte", "\xc0\x80", 2, 0, 16, 2, 0, TEXT("\xfffd\xfffd"), nullptr},
    {"F5 is never a lead byte", "\xf5\x80", 2, 0, 16, 2, 0, TEXT("\xfffd\xfffd"), nullptr},
    {"overlong three-byte form: one U+FFFD per maximal subpart", "\xe0\x80\x80", 3, 0, 16, 3, 0,
     TEXT("\xfffd\xfffd\xfffd"), "Wine 8 joins the lead byte and the first continuation byte"},
    {"encoded surrogate", "\xed\xa0\x80", 3, 0, 16, 3, 0, TEXT("\xfffd\xfffd\xfffd"),
     "Wine 8 joins the lead byte and the first continuation byte"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", 4, 0, 16, 4, 0, TEXT("\xfffd\xfffd\xfffd\xfffd"),
     "Wine 8 joins the lead byte and the first continuation byte"},
    {"text after a truncated sequence survives", "\xe0\x41", 2, 0, 16, 2, 0, TEXT("\xfffd" "A"),
     "Wine 8 drops the A when the input ends early"},
    {"strict: ill-formed input fails", "\xe2\x82", 2, MB_ERR_INVALID_CHARS, 16, 0, ERROR_NO_UNICODE_TRANSLATION,
     nullptr, nullptr},
    {"strict: size query fails too", "a\x80", 2, MB_ERR_INVALID_CHARS, 0, 0, ERROR_NO_UNICODE_TRANSLATION, nullptr,
     nullptr},
    {"strict: well-formed input converts", "a\xc3\xa9", 3, MB_ERR_INVALID_CHARS, 16, 2, 0, TEXT("a\x00e9"), nullptr},
    {"a surrogate pair does not fit one unit", "\xf0\x9f\x98\x80", 4, 0, 1, 0, ERROR_INSUFFICIENT_BUFFER, nullptr,
     "Wine 8 stores the high surrogate alone and succeeds"},
    {"length 0", "abc", 0, 0, 16, 0, ERROR_INVALID_PARAMETER, nullptr, nullptr},
    {"null input", nullptr, 3, 0, 16, 0, ERROR_INVALID_PARAMETER, nullptr, nullptr},
    {"unknown flag", "abc", -1, 0x100, 16, 0, ERROR_INVALID_FLAGS, nullptr, nullptr},
    {"UTF-8 takes no MB_PRECOMPOSED", "abc", -1, MB_PRECOMPOSED, 16, 0, ERROR_INVALID_FLAGS, nullptr,
     "Wine 8 accepts the legacy flags for UTF-8"},
};

// The labels contain spaces and punctuation, which gtest does not allow in test names. The cases
// are therefore numbered, and the label appears in the messages.
INSTANTIATE_TEST_SUITE_P(Cases, MultiByteToWideCharTest, testing::ValuesIn(to_wide_cases));

// The same layout for the other direction: input_length counts UTF-16 units, while capacity and
// result count bytes.
struct to_narrow_case {
  const char *label;
  const WCHAR *input;
  int input_length;
  DWORD flags;
  int capacity;
  int result;
  DWORD error;
  const char *output;
  const char *wine_differs;
};

// Names the case in gtest's messages.
void PrintTo(const to_narrow_case &c, std::ostream *os) {
  *os << c.label;
}

// A separate class from the one above, because a fixture is tied to a single parameter type.
class WideCharToMultiByteTest : public testing::TestWithParam<to_narrow_case> {};

TEST_P(WideCharToMultiByteTest, Converts) {
  const auto &c = GetParam();
  if (c.wine_differs && running_under_wine()) GTEST_SKIP() << c.wine_differs;
  char out[16];
  // Filler again, here a byte that no expected output contains. Rows with a buffer must expect
  // fewer than 16 bytes, so that the byte after the result can be read.
  for (auto &b : out) b = '#';
  SetLastError(no_error);
  // The last two arguments stay null because UTF-8 refuses both of them, as
  // Utf8TakesNoDefaultCharacter checks.
  const int n = WideCharToMultiByte(CP_UTF8, c.flags, c.input, c.input_length, c.capacity ? out : NULL, c.capacity,
                                    NULL, NULL);
  ASSERT_EQ(n, c.result) << c.label;
  if (n == 0) {
    EXPECT_EQ(GetLastError(), c.error) << c.label;
  } else if (c.capacity) {
    // Compares n bytes, so a zero in the middle of the output does not end the comparison early.
    EXPECT_EQ(show_bytes(out, n), show_bytes(c.output, n)) << c.label;
    EXPECT_EQ(out[n], '#') << c.label << ": wrote past its result";
  }
}

// Sizes add up by character: a, U+00E9, U+20AC and the terminator take 1 + 2 + 3 + 1 = 7 bytes. A
// surrogate without a partner becomes the three bytes of U+FFFD. Of two high surrogates before a
// low one, only the second pairs up: 3 + 4 = 7. The row without room needs four bytes for its two
// characters and has three.
const to_narrow_case to_narrow_cases[] = {
    {"terminated input counts its terminator", TEXT("abc"), -1, 0, 16, 4, 0, "abc\0", nullptr},
    {"counted input", TEXT("abc"), 3, 0, 16, 3, 0, "abc", nullptr},
    {"size query", TEXT("a\x00e9\x20ac"), -1, 0, 0, 7, 0, nullptr, nullptr},
    {"two- and three-byte forms", TEXT("a\x00e9\x20ac"), -1, 0, 16, 7, 0, "a\xc3\xa9\xe2\x82\xac\0", nullptr},
    {"surrogate pair", TEXT("\xd83d\xde00"), 2, 0, 16, 4, 0, "\xf0\x9f\x98\x80", nullptr},
    {"lone high surrogate", TEXT("a\xd83dz"), 3, 0, 16, 5, 0, "a\xef\xbf\xbdz", nullptr},
    {"lone low surrogate", TEXT("a\xde00z"), 3, 0, 16, 5, 0, "a\xef\xbf\xbdz", nullptr},
    {"high surrogate at the end", TEXT("a\xd83d"), 2, 0, 16, 4, 0, "a\xef\xbf\xbd", nullptr},
    {"two highs then a low", TEXT("\xd83d\xd83d\xde00"), 3, 0, 16, 7, 0, "\xef\xbf\xbd\xf0\x9f\x98\x80", nullptr},
    {"noncharacters are well-formed", TEXT("\xffff\xfffe"), 2, 0, 16, 6, 0, "\xef\xbf\xbf\xef\xbf\xbe", nullptr},
    {"embedded terminator", TEXT("a\0b"), 3, 0, 16, 3, 0, "a\0b", nullptr},
    {"no room for the last character", TEXT("a\x20ac"), -1, 0, 3, 0, ERROR_INSUFFICIENT_BUFFER, nullptr, nullptr},
    {"strict: lone surrogate fails", TEXT("a\xd83dz"), 3, WC_ERR_INVALID_CHARS, 16, 0, ERROR_NO_UNICODE_TRANSLATION,
     nullptr, nullptr},
    {"strict: size query fails too", TEXT("a\xd83dz"), 3, WC_ERR_INVALID_CHARS, 0, 0, ERROR_NO_UNICODE_TRANSLATION,
     nullptr, nullptr},
    {"strict: pairs convert", TEXT("\xd83d\xde00"), 2, WC_ERR_INVALID_CHARS, 16, 4, 0, "\xf0\x9f\x98\x80", nullptr},
    {"length 0", TEXT("abc"), 0, 0, 16, 0, ERROR_INVALID_PARAMETER, nullptr, nullptr},
    {"null input", nullptr, 3, 0, 16, 0, ERROR_INVALID_PARAMETER, nullptr, nullptr},
    {"unknown flag", TEXT("abc"), -1, 0x1000, 16, 0, ERROR_INVALID_FLAGS, nullptr, nullptr},
    {"UTF-8 takes no WC_NO_BEST_FIT_CHARS", TEXT("abc"), -1, WC_NO_BEST_FIT_CHARS, 16, 0, ERROR_INVALID_FLAGS,
     nullptr, "Wine 8 accepts the legacy flags for UTF-8"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WideCharToMultiByteTest, testing::ValuesIn(to_narrow_cases));

TEST(CodePageArguments, RejectsBadBuffersAndCodePages) {
  WCHAR wide[4];
  char narrow[4];
  // The conversions run while this array is being filled, so only their results are kept. Each
  // call may replace the last error, which is why two of them are repeated below to check the
  // code.
  struct {
    const char *label;
    int result;
  } calls[] = {
      {"negative wide capacity", MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, -1)},
      {"null wide buffer with a capacity", MultiByteToWideChar(CP_UTF8, 0, "abc", -1, NULL, 4)},
      {"unknown code page to wide", MultiByteToWideChar(12345, 0, "abc", -1, wide, 4)},
      {"negative narrow capacity", WideCharToMultiByte(CP_UTF8, 0, TEXT("abc"), -1, narrow, -1, NULL, NULL)},
      {"null narrow buffer with a capacity", WideCharToMultiByte(CP_UTF8, 0, TEXT("abc"), -1, NULL, 4, NULL, NULL)},
      {"unknown code page to narrow", WideCharToMultiByte(12345, 0, TEXT("abc"), -1, narrow, 4, NULL, NULL)},
  };
  for (const auto &call : calls) EXPECT_EQ(call.result, 0) << call.label;
  // Reset first, so that the error checked next comes from the repeated call and not from the
  // array above.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", -1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A null buffer is a size query only when the capacity is 0. With a capacity of 4 it is a bad
  // argument.
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, TEXT("abc"), -1, NULL, 4, NULL, NULL), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Each argument is tried alone, since either one is enough to have the call refused. The text is
// plain ASCII, so the refusal does not depend on whether a replacement would be needed.
TEST(CodePageArguments, Utf8TakesNoDefaultCharacter) {
  if (running_under_wine()) GTEST_SKIP() << "Wine 8 accepts a default character for UTF-8";
  char narrow[8];
  BOOL used = FALSE;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, TEXT("abc"), -1, narrow, 8, "?", NULL), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, TEXT("abc"), -1, narrow, 8, NULL, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePageArguments, SameBufferBothWaysIsRejected) {
  if (running_under_wine()) GTEST_SKIP() << "Wine 8 does not check for overlapping buffers";
  // Both members start at the same address, which gives the call one buffer as source and target.
  // Output units are wider than the input bytes, so writing in place would overwrite text not yet
  // read.
  union {
    char narrow[16];
    WCHAR wide[8];
  } shared = {"abc"};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, shared.narrow, -1, shared.wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, Utf8IsValid) {
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  // 0 is CP_ACP, an alias that the conversion functions resolve. It is not the number of a code
  // page, so it does not count as valid.
  EXPECT_FALSE(IsValidCodePage(0));
  EXPECT_FALSE(IsValidCodePage(12345));
}

TEST(CodePages, RoundTripsEveryScalarValue) {
  // Every code point of every plane, one string per plane.
  for (unsigned plane = 0; plane <= 16; ++plane) {
    // Planes above the first need two units for each character, so this grows to 131072 units. The
    // UTF-8 text then takes 262144 bytes, well within an int.
    std::basic_string<WCHAR> wide;
    for (unsigned c = plane << 16; c < ((plane + 1) << 16); ++c) {
      // Surrogates are not characters by themselves, and the strict flags below would make the
      // whole conversion fail on one. U+0000 is left out as well.
      if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) continue;
      if (c < 0x10000) {
        wide += static_cast<WCHAR>(c);
      } else {
        // Splits the 20 bits above 0x10000 into two halves of ten. U+1F600 leaves 0xF600: the
        // upper half 0x3D gives D83D, and the lower half 0x200 gives DE00.
        wide += static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
        wide += static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    // Asks for the size first. The length is given explicitly, so no terminator is converted or
    // counted.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                                          NULL, 0, NULL, NULL);
    ASSERT_GT(bytes, 0) << "plane " << plane;
    std::string narrow(static_cast<size_t>(bytes), '\0');
    // The buffer is exactly as large as the query said, so the query and the conversion have to
    // agree to the byte.
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                                  &narrow[0], bytes, NULL, NULL),
              bytes);
    // As long as the original. A result with more units would not fit and would return 0, and one
    // with fewer would fail the comparison of lengths.
    std::basic_string<WCHAR> back(wide.size(), 0);
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.c_str(), bytes, &back[0],
                                  static_cast<int>(back.size())),
              static_cast<int>(wide.size()))
        << "plane " << plane;
    // Compared inside EXPECT_TRUE, so that a failure names the plane and does not print two
    // strings of more than 60000 units.
    EXPECT_TRUE(back == wide) << "plane " << plane;
  }
}

}  // namespace
