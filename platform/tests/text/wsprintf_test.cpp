// user32's wsprintf: the directives it knows, its layout rules and its
// 1,024-character buffer. Portable; the expected texts are Wine's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "text_test_support.h"

namespace {

using text_test::show;

struct wide_case {
  const char *format;  // for the test's name in failures
  int (*run)(WCHAR *out);
  const WCHAR *expected;
};

// Names the case in gtest's messages.
void PrintTo(const wide_case &c, std::ostream *os) {
  *os << c.format;
}

#define WIDE_CASE(expected, format, ...) \
  { #format, [](WCHAR *out) { return wsprintfW(out, format __VA_OPT__(, ) __VA_ARGS__); }, expected }

class WsprintfWTest : public testing::TestWithParam<wide_case> {};

TEST_P(WsprintfWTest, Formats) {
  const auto &c = GetParam();
  WCHAR out[1100];
  const int n = c.run(out);
  EXPECT_EQ(show(out), show(c.expected)) << c.format;
  EXPECT_EQ(n, lstrlenW(c.expected)) << c.format;
}

const wide_case wide_cases[] = {
    // The trace line's pieces.
    WIDE_CASE(TEXT("0000002a 0001beef "), TEXT("%08x %08x "), 42, 0x1beef),
    WIDE_CASE(TEXT("2024-01-02 03:04:05.006"), TEXT("%4u-%02u-%02u %02u:%02u:%02u.%03u"), 2024, 1, 2, 3, 4, 5, 6),
    WIDE_CASE(TEXT("   7-12-31"), TEXT("%4u-%02u-%02u"), 7, 12, 31),
    WIDE_CASE(TEXT("=>[vkj_sigctl.cpp@  42] ctor() -- text"), TEXT("=>[%hs@%4d] %hs() -- %s"), "vkj_sigctl.cpp", 42,
              "ctor", TEXT("text")),
    WIDE_CASE(TEXT("ERR:[a.cpp@12345] f() -- "), TEXT("%s[%hs@%4d] %hs() -- %s"), TEXT("ERR:"), "a.cpp", 12345, "f",
              TEXT("")),
    // Integers.
    WIDE_CASE(TEXT("-5|-6|4294967289"), TEXT("%d|%i|%u"), -5, -6, -7),
    WIDE_CASE(TEXT("   42|42   |00042|  -42|-0042"), TEXT("%5d|%-5d|%05d|%5d|%05d"), 42, 42, 42, -42, -42),
    WIDE_CASE(TEXT("-2147483648 2147483647"), TEXT("%d %d"), (int)0x80000000, 0x7fffffff),
    WIDE_CASE(TEXT("ab|AB|0xab|0XAB"), TEXT("%x|%X|%#x|%#X"), 0xab, 0xab, 0xab, 0xab),
    // '#' puts 0x outside the width, and also before 0.
    WIDE_CASE(TEXT("0x00000005|0x80070057|0x0"), TEXT("%#08x|%#08x|%#x"), 5, 0x80070057, 0),
    WIDE_CASE(TEXT("    0x1|0xab      |0x001"), TEXT("%#5x|%-#8x|%#.3x"), 1, 0xab, 1),
    // The precision counts the sign; 0 means none.
    WIDE_CASE(TEXT("005|0|-00000000042|-0000004|-04     "), TEXT("%.3d|%.0d|%.12d|%08.3d|%-8.3d"), 5, 0, -42, -4, -4),
    // `l` and `w` are 32 bits, `h` does not shorten integers, I64 and I are 64 bits.
    WIDE_CASE(TEXT("-5|4000000000|abc|70000|12345"), TEXT("%ld|%lu|%lx|%hd|%hx"), -5, 4000000000u, 0xabcu, 70000,
              0x12345),
    WIDE_CASE(TEXT("-5|123456789ab|18446744073709551615|4294967301|7"), TEXT("%I64d|%I64x|%I64u|%Id|%I32d"), -5LL,
              0x123456789abLL, 0xffffffffffffffffULL, 0x100000005LL, 7),
    WIDE_CASE(TEXT("-9223372036854775808 9223372036854775807"), TEXT("%I64d %I64d"), (long long)0x8000000000000000ULL,
              0x7fffffffffffffffLL),
    // Pointers: all 16 digits whatever the width.
    WIDE_CASE(TEXT("0000000000001234|00000000000000AB|AB              |0X00000000000000AB"), TEXT("%p|%20p|%-5p|%#p"),
              (void *)0x1234, (void *)0xab, (void *)0xab, (void *)0xab),
    // Strings and characters: %s/%ls/%ws wide, %S/%hs narrow; '0' pads with blanks.
    WIDE_CASE(TEXT("w|lw|ws|n|hs"), TEXT("%s|%ls|%ws|%S|%hs"), TEXT("w"), TEXT("lw"), TEXT("ws"), "n", "hs"),
    WIDE_CASE(TEXT("abc|       abc|ab        |   ab|  xyz"), TEXT("%.3s|%10.3s|%-10s|%05s|%5.0s"), TEXT("abcdef"),
              TEXT("abcdef"), TEXT("ab"), TEXT("ab"), TEXT("xyz")),
    WIDE_CASE(TEXT("ab|    x|  q"), TEXT("%.2S|%5.1hs|%3S"), "abc", "xyz", "q"),
    WIDE_CASE(TEXT("(null)|(nu|(null)"), TEXT("%s|%.3s|%S"), (WCHAR *)NULL, (WCHAR *)NULL, (char *)NULL),
    WIDE_CASE(TEXT("W|n|h|L|c"), TEXT("%c|%C|%hc|%lc|%wc"), 'W', 'n', 'h', 'L', 'c'),
    WIDE_CASE(TEXT("    x|y  |  z|A"), TEXT("%5c|%-3c|%03c|%c"), 'x', 'y', 'z', 0x10041),
    WIDE_CASE(TEXT("\x00e9\xd83d\xde00"), TEXT("%s"), TEXT("\x00e9\xd83d\xde00")),
    // What wsprintf does not know: the directive is an empty field and its
    // letter is printed; no argument is taken.
    WIDE_CASE(TEXT("f|o|*d|+d|ld|zd|1"), TEXT("%f|%o|%*d|%+d|%lld|%zd|%d"), 1),
    WIDE_CASE(TEXT("[   y]|"), TEXT("[%3y]|")),
    WIDE_CASE(TEXT("100%|a"), TEXT("100%%|a%")),
};

INSTANTIATE_TEST_SUITE_P(Cases, WsprintfWTest, testing::ValuesIn(wide_cases));

struct narrow_case {
  const char *format;
  int (*run)(char *out);
  const char *expected;
};

// Names the case in gtest's messages.
void PrintTo(const narrow_case &c, std::ostream *os) {
  *os << c.format;
}

#define NARROW_CASE(expected, format, ...) \
  { #format, [](char *out) { return wsprintfA(out, format __VA_OPT__(, ) __VA_ARGS__); }, expected }

class WsprintfATest : public testing::TestWithParam<narrow_case> {};

TEST_P(WsprintfATest, Formats) {
  const auto &c = GetParam();
  char out[1100];
  const int n = c.run(out);
  EXPECT_STREQ(out, c.expected) << c.format;
  EXPECT_EQ(n, lstrlenA(c.expected)) << c.format;
}

const narrow_case narrow_cases[] = {
    // In the narrow form %s is narrow and %S wide.
    NARROW_CASE("n|W|lw|hs|c|C|L", "%s|%S|%ls|%hs|%c|%C|%lc", "n", TEXT("W"), TEXT("lw"), "hs", 'c', 'C', 'L'),
    NARROW_CASE("(null)|(null)", "%s|%S", (char *)NULL, (WCHAR *)NULL),
    NARROW_CASE("0x0000beef|-0042", "%#08x|%05d", 0xbeef, -42),
};

INSTANTIATE_TEST_SUITE_P(Cases, WsprintfATest, testing::ValuesIn(narrow_cases));

// At most 1,023 characters and a terminator are stored; from 1,023
// characters on, the result is 1,024.
TEST(WsprintfLimit, CutsAt1023CharactersAndReturns1024) {
  for (int length : {1, 1021, 1022, 1023, 1024, 1025, 4000}) {
    const int stored = length < 1023 ? length : 1023;
    const int result = length < 1023 ? length : 1024;

    std::basic_string<WCHAR> wide_text(static_cast<size_t>(length), 'w');
    WCHAR wide[1100];
    for (auto &u : wide) u = 0x2323;
    EXPECT_EQ(wsprintfW(wide, TEXT("%s"), wide_text.c_str()), result) << length;
    EXPECT_EQ(lstrlenW(wide), stored) << length;
    EXPECT_EQ(wide[1024], 0x2323) << length;

    std::string narrow_text(static_cast<size_t>(length), 'n');
    char narrow[1100];
    for (auto &b : narrow) b = '#';
    EXPECT_EQ(wsprintfA(narrow, "%s", narrow_text.c_str()), result) << length;
    EXPECT_EQ(lstrlenA(narrow), stored) << length;
    EXPECT_EQ(narrow[1024], '#') << length;
  }
}

TEST(WsprintfLimit, CutsInTheMiddleOfAnyPiece) {
  const std::basic_string<WCHAR> filler(1020, 'f');
  WCHAR out[1100];
  EXPECT_EQ(wsprintfW(out, TEXT("%sXYZW"), filler.c_str()), 1024);
  EXPECT_EQ(show(out + 1020), "XYZ");
  EXPECT_EQ(wsprintfW(out, TEXT("%s%d"), filler.c_str(), 123456), 1024);
  EXPECT_EQ(show(out + 1020), "123");
}

// A width or precision of a billion fills the 1,023 characters and no more.
TEST(WsprintfLimit, HugeFieldsStopAtTheLimit) {
  WCHAR out[1100];
  for (auto &u : out) u = 0x2323;
  EXPECT_EQ(wsprintfW(out, TEXT("%1000000000d"), 7), 1024);
  EXPECT_EQ(lstrlenW(out), 1023);
  EXPECT_EQ(out[1024], 0x2323);
  EXPECT_EQ(wsprintfW(out, TEXT("%.1000000000d|"), 7), 1024);
  EXPECT_EQ(lstrlenW(out), 1023);
  EXPECT_EQ(wsprintfW(out, TEXT("%-1000000000s|"), TEXT("ab")), 1024);
  EXPECT_EQ(show(out, 3), "ab ");
}

}  // namespace
