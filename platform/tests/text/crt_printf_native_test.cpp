// The runtime formatter's choices that are this platform's own: the current
// runtime's floating-point spelling, UTF-8 narrow text, errno answers where
// Windows would call its invalid-parameter handler, the secure forms, and
// the narrow twins.
#include <windows.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include "text_test_support.h"

namespace {

using text_test::show;

struct format_case {
  const char *format;
  int (*run)(WCHAR *out, size_t count);
  const WCHAR *expected;
};

// Names the case in gtest's messages.
void PrintTo(const format_case &c, std::ostream *os) {
  *os << c.format;
}

#define CASE(expected, format, ...) \
  { #format, [](WCHAR *out, size_t count) { return _snwprintf(out, count, format, __VA_ARGS__); }, expected }

class SnwprintfPlatformTest : public testing::TestWithParam<format_case> {};

TEST_P(SnwprintfPlatformTest, Formats) {
  const auto &c = GetParam();
  WCHAR out[300];
  const int n = c.run(out, 299);
  ASSERT_GE(n, 0) << c.format;
  EXPECT_EQ(show(out), show(c.expected)) << c.format;
  EXPECT_EQ(n, lstrlenW(c.expected)) << c.format;
}

const format_case format_cases[] = {
    // Two exponent digits and "inf"/"nan", as the current Windows runtime
    // prints (the old msvcrt.dll printed e+000 and 1.#INF).
    CASE(TEXT("1.500000e+00|1.500000E+10|1e-05|1E+20"), TEXT("%e|%E|%g|%G"), 1.5, 1.5e10, 1e-5, 1e20),
    CASE(TEXT("1.235e+04|-0.000000e+00"), TEXT("%.3e|%e"), 12345.678, -0.0),
    CASE(TEXT("inf|-inf|INF|      inf|inf   "), TEXT("%f|%f|%F|%09f|%-6f"), HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL,
         HUGE_VAL),
    // %a shows all 13 hex digits unless a precision is given.
    CASE(TEXT("0x1.0000000000000p+0|0x1.8p+1|-0x001.0p+0"), TEXT("%a|%.1a|%011.1a"), 1.0, 3.0, -1.0),
    // Exact halves round to even, as the current runtime does (msvcrt.dll rounded them up).
    CASE(TEXT("2|4|0.12"), TEXT("%.0f|%.0f|%.2f"), 2.5, 3.5, 0.125),
    // long double is double on Windows.
    CASE(TEXT("1.250000|2.500000"), TEXT("%Lf|%lf"), 1.25, 2.5),
    // hh is 8 bits.
    CASE(TEXT("44|ff"), TEXT("%hhd|%hhx"), 300, 0x1ff),
    // Narrow text is UTF-8 and is converted character by character.
    CASE(TEXT("\x00e9|\x00e9|\x00e9x"), TEXT("%S|%.1S|%.2S"), "\xc3\xa9", "\xc3\xa9", "\xc3\xa9x"),
    CASE(TEXT("|\xd83d\xde00|a\xfffd" "b"), TEXT("%.1S|%.2S|%S"), "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "a\xff" "b"),
    CASE(TEXT("\xfffd|A"), TEXT("%C|%C"), 0xe9, 'A'),
};

INSTANTIATE_TEST_SUITE_P(Cases, SnwprintfPlatformTest, testing::ValuesIn(format_cases));

TEST(NarrowRuntimeFormat, MirrorsTheWideConventions) {
  char out[64];
  EXPECT_EQ(_snprintf(out, sizeof out, "%s|%S|%ls|%hs|%c|%C", "n", u"w\u00e9", u"l", "h", 'c', u'\u20ac'), 15);
  EXPECT_STREQ(out, "n|w\xc3\xa9|l|h|c|\xe2\x82\xac");
  // A character is never split by the precision, and a lone surrogate becomes U+FFFD.
  EXPECT_EQ(_snprintf(out, sizeof out, "[%.1S|%.2S|%S]", u"\u00e9", u"\u00e9", u"a\xd800"), 10);
  EXPECT_STREQ(out, "[|\xc3\xa9|a\xef\xbf\xbd]");
  EXPECT_EQ(_snprintf(out, sizeof out, "%#08x %p", 5, (void *)0x10), 25);
  EXPECT_STREQ(out, "0x000005 0000000000000010");
  EXPECT_EQ(_snprintf(out, 3, "abcdef"), -1);
  EXPECT_EQ(_scprintf("%d-%s", 42, "x"), 4);
}

TEST(RuntimeFormatErrors, AnswerWithErrnoInsteadOfEndingTheProcess) {
  WCHAR out[8];
  errno = 0;
  EXPECT_EQ(_snwprintf(out, 8, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(_snwprintf(nullptr, 8, u"ab"), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  int count = 0;
  EXPECT_EQ(_snwprintf(out, 8, u"%d%n", 5, &count), -1);  // %n is refused
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(count, 0);
  errno = 0;
  EXPECT_EQ(_scwprintf(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(RuntimeFormatErrors, OutputBeyondIntMaxIsAnError) {
  EXPECT_EQ(_scwprintf(u"%2147483647d", 1), 2147483647);
  EXPECT_EQ(_scwprintf(u"%2147483647d%d", 1, 2), -1);
}

// vswprintf_s / swprintf_s: output that does not fit empties the buffer.
TEST(SwprintfS, FailsWithErangeWhenTooSmall) {
  struct {
    size_t size;
    int result;
    int error;
    const char *text;
  } cases[] = {{7, 6, 0, "abcdef"}, {6, -1, ERANGE, ""}, {1, -1, ERANGE, ""}, {0, -1, EINVAL, nullptr}};
  for (const auto &c : cases) {
    WCHAR out[8];
    for (auto &u : out) u = 0x2323;
    errno = 0;
    EXPECT_EQ(swprintf_s(out, c.size, u"%s", u"abcdef"), c.result) << c.size;
    EXPECT_EQ(errno, c.error) << c.size;
    if (c.text) {
      EXPECT_EQ(show(out), c.text) << c.size;
    } else {
      EXPECT_EQ(out[0], 0x2323) << c.size;
    }
  }
  errno = 0;
  EXPECT_EQ(swprintf_s(nullptr, 4, u"x"), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(SnwprintfS, TruncateCutsAndTerminates) {
  struct {
    size_t size;
    size_t count;
    int result;
    int error;
    const char *text;
  } cases[] = {
      {8, _TRUNCATE, 6, 0, "abcdef"},  {5, _TRUNCATE, -1, 0, "abcd"},
      {8, 3, -1, 0, "abc"},            // a count below the size cuts too
      {8, 6, 6, 0, "abcdef"},          {5, 5, -1, ERANGE, ""},  // count >= size and no room: empty, ERANGE
      {5, 100, -1, ERANGE, ""},
  };
  for (const auto &c : cases) {
    WCHAR out[8];
    for (auto &u : out) u = 0x2323;
    errno = 0;
    EXPECT_EQ(_snwprintf_s(out, c.size, c.count, u"%s", u"abcdef"), c.result) << c.size << "/" << c.count;
    EXPECT_EQ(errno, c.error) << c.size << "/" << c.count;
    EXPECT_EQ(show(out), c.text) << c.size << "/" << c.count;
  }
}

TEST(WideStringHelpers, WorkOnWchar) {
  const WCHAR *text = u"Trace\u00e9";
  EXPECT_EQ(wcslen(text), 6u);
  EXPECT_EQ(wcsnlen(text, 3), 3u);
  EXPECT_EQ(wcscmp(u"abc", u"abd"), -1);
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(wcschr(text, u'a'), text + 2);
  EXPECT_EQ(wcschr(text, u'z'), nullptr);
  EXPECT_EQ(wcsrchr(u"a\\b\\c", u'\\') - u"a\\b\\c", 3);
  // The "C" locale folds A-Z only.
  EXPECT_EQ(_wcsicmp(u"OutputDebugString", u"outputdebugstring"), 0);
  EXPECT_NE(_wcsicmp(u"\u00e9", u"\u00c9"), 0);
  EXPECT_LT(_wcsicmp(u"_", u"a"), 0);  // compared in lower case
  EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
  errno = 0;
  EXPECT_EQ(_wcsicmp(nullptr, u"a"), std::numeric_limits<int>::max());
  EXPECT_EQ(errno, EINVAL);
}

// Precision past a double's exact digits is zeros, written where they belong
// (before the exponent), and a precision of a billion builds nothing large.
TEST(HugePrecision, ZerosGoBeforeTheExponent) {
  struct {
    const WCHAR *format;
    double value;
    const char *head;
    size_t zeros;
    const char *tail;
  } cases[] = {{u"%.1200f", 0.5, "0.5", 1199, ""},
               {u"%.1200e", 1.5, "1.5", 1199, "e+00"},
               {u"%#.1200g", 1.5, "1.5", 1198, ""},
               {u"%#.1200G", 0x1p-21, "4.76837158203125", 1185, "E-07"},
               {u"%.1200a", 1.5, "0x1.8", 1199, "p+0"}};
  for (const auto &c : cases) {
    std::basic_string<WCHAR> out(2000, 0);
    ASSERT_GT(_snwprintf(out.data(), out.size(), c.format, c.value), 0) << show(c.format);
    EXPECT_EQ(show(out.c_str()), c.head + std::string(c.zeros, '0') + c.tail) << show(c.format);
  }
}

TEST(HugePrecision, BuildsNoLargeTemporary) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(_scwprintf(u"%.1000000000f", 1.5), 1000000002);
  EXPECT_EQ(_scwprintf(u"%-1000000000.1000000000e", 1.5), 1000000006);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

}  // namespace
