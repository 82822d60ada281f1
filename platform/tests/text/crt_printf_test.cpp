// The C runtime's wide printf with Windows' conventions: the formats the
// library's messages use, the size prefixes, and _snwprintf's count rules.
// Portable; the expected texts are what Windows' runtime prints.
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

#include <gtest/gtest.h>

#include "text_test_support.h"

namespace {

using text_test::running_under_wine;
using text_test::show;

// One row of the table. run formats with the arguments built into it, and expected supplies both
// the text and the return value that the test checks. format holds the source spelling of the
// format string and only labels the case; the call itself does not read it.
struct format_case {
  const char *format;
  int (*run)(WCHAR *out, size_t count);
  const WCHAR *expected;
  // Null runs the case everywhere; otherwise this is the reason shown when the case is skipped
  // under Wine.
  const char *wine_differs;
};

// Names the case in gtest's messages.
void PrintTo(const format_case &c, std::ostream *os) {
  *os << c.format;
}

// TEXT(...) is expanded here before it reaches the inner macro, so #format labels these rows with
// the expanded literal. Rows that use CASE_UNLESS_WINE directly are labelled with TEXT(...) as
// written.
#define CASE(expected, format, ...) CASE_UNLESS_WINE(nullptr, expected, format, __VA_ARGS__)
// The lambda captures nothing, which lets it convert to the plain function pointer in run; a row's
// arguments must therefore be constants or literals, not local variables. At least one argument
// has to follow the format, because the comma before __VA_ARGS__ stays.
#define CASE_UNLESS_WINE(why, expected, format, ...) \
  { #format, [](WCHAR *out, size_t count) { return _snwprintf(out, count, format, __VA_ARGS__); }, expected, why }

class SnwprintfTest : public testing::TestWithParam<format_case> {};

TEST_P(SnwprintfTest, Formats) {
  const auto &c = GetParam();
  if (c.wine_differs && running_under_wine()) GTEST_SKIP() << c.wine_differs;
  WCHAR out[300];
  // One less than the array. A text that is too long gives -1 and no terminator, so the fatal
  // ASSERT_GE has to come before show reads out. Expected texts must stay under 299 units, since
  // exactly 299 would be stored unterminated.
  const int n = c.run(out, 299);
  ASSERT_GE(n, 0) << c.format;
  EXPECT_EQ(show(out), show(c.expected)) << c.format;
  EXPECT_EQ(n, lstrlenW(c.expected)) << c.format;
}

// Several rows rest on arithmetic or on a flag's side effect. %hd keeps the low 16 bits of 70000,
// and 70000 - 65536 = 4464; %c likewise cuts 0x10041 to 0x41, 'A'. A width of -5 taken from '*'
// means left-justified in 5, while a precision of -3 counts as none given. %5.3d of -1 makes 001,
// adds the sign and then pads to five units. %.0d prints nothing for 0, and the unknown conversion
// %y prints just its letter.
const format_case format_cases[] = {
    // The library's messages.
    CASE(TEXT("COM error: [0x80070057] The parameter is incorrect.\r\nBad value"), TEXT("COM error: [%#08x] %ls\r\n%ls"),
         0x80070057u, TEXT("The parameter is incorrect."), TEXT("Bad value")),
    CASE(TEXT("COM error: [0x80004005] Unspecified error"), TEXT("COM error: [%#08x] %ls"), 0x80004005u,
         TEXT("Unspecified error")),
    CASE(TEXT("St9exception - Attempt to use closed object"), TEXT("%S - %S"), "St9exception",
         "Attempt to use closed object"),
    CASE(TEXT("Unknown error 0x8004FFFF|IDispatch error #1"), TEXT("Unknown error 0x%0lX|IDispatch error #%d"),
         0x8004FFFFu, 1),
    CASE(TEXT("Win32 error: hresult 0x80070005"), TEXT("Win32 error: hresult %#08x"), 0x80070005u),
    CASE(TEXT("class com/quillmere/signature/SigObj not found"), TEXT("class %s not found"),
         TEXT("com/quillmere/signature/SigObj")),
    CASE(TEXT("no conversion available from variant(2008) to jbyteArray"),
         TEXT("no conversion available from variant(%x) to jbyteArray"), 0x2008),
    // '#': the 0x counts in the width, and 0 gets none.
    CASE(TEXT("0x000005|0x80070057|00000000|0"), TEXT("%#08x|%#08x|%#08x|%#x"), 5, 0x80070057u, 0, 0),
    CASE(TEXT("80004005|0|AB"), TEXT("%0lX|%0lX|%lX"), 0x80004005u, 0, 0xab),
    CASE(TEXT("010|0|0XAB"), TEXT("%#o|%#o|%#X"), 8, 0, 0xab),
    // Integers and their flags.
    CASE(TEXT("-1|-2|4294967293|10|ff|FF"), TEXT("%d|%i|%u|%o|%x|%X"), -1, -2, -3, 8, 255, 255),
    CASE(TEXT("+1| 1|   +1|+1   | 0001"), TEXT("%+d|% d|%+5d|%-+5d|% 05d"), 1, 1, 1, 1, 1),
    CASE(TEXT("001|| -001|1    "), TEXT("%.3d|%.0d|%5.3d|%-05d"), 1, 0, -1, 1),
    CASE(TEXT("    1|1    |1    |001|1"), TEXT("%*d|%-*d|%*d|%.*d|%.*d"), 5, 1, 5, 1, -5, 1, 3, 1, -3, 1),
    CASE(TEXT("-2147483648 2147483647"), TEXT("%d %d"), (int)0x80000000, 0x7fffffff),
    // Sizes: h is 16 bits, l 32 (as long is on Windows), ll/I64 64, I/z pointer-sized.
    CASE(TEXT("4464|4464|2345"), TEXT("%hd|%hu|%hx"), 70000, 70000, 0x12345),
    CASE(TEXT("-1|4000000000|ffffffff|-1|123456789a"), TEXT("%ld|%lu|%lx|%lld|%llx"), -1, 4000000000u, 0xffffffffu,
         -1LL, 0x123456789aLL),
    CASE(TEXT("-1|123456789a|7|4294967301|9|10"), TEXT("%I64d|%I64x|%I32d|%Id|%zd|%Iu"), -1LL, 0x123456789aLL, 7,
         0x100000005LL, (size_t)9, (size_t)10),
    CASE(TEXT("-9223372036854775808 18446744073709551615"), TEXT("%lld %llu"), (long long)0x8000000000000000ULL,
         0xffffffffffffffffULL),
    // Pointers: 16 upper-case digits, the width in blanks.
    CASE(TEXT("00000000000000AB|00000000000000AB    |    00000000000000AB"), TEXT("%p|%-20p|%20p"), (void *)0xab,
         (void *)0xab, (void *)0xab),
    // Strings and characters: %s/%ls/%ws wide, %S/%hs narrow; '0' pads with zeros.
    CASE(TEXT("w|n|lw|hs|ws"), TEXT("%s|%S|%ls|%hs|%ws"), TEXT("w"), "n", TEXT("lw"), "hs", TEXT("ws")),
    CASE(TEXT("(null)|(null)|(nu|(nu"), TEXT("%s|%S|%.3s|%.3S"), (WCHAR *)NULL, (char *)NULL, (WCHAR *)NULL,
         (char *)NULL),
    CASE(TEXT("000ab|ab   |   ab|a"), TEXT("%05s|%-5s|%5s|%.1s"), TEXT("ab"), TEXT("ab"), TEXT("ab"), TEXT("ab")),
    CASE(TEXT("a|b|c|d|e|0000f|g  |A"), TEXT("%c|%C|%hc|%lc|%wc|%05c|%-3c|%c"), 'a', 'b', 'c', 'd', 'e', 'f', 'g',
         0x10041),
    CASE(TEXT("\x00e9\xd83d\xde00"), TEXT("%s"), TEXT("\x00e9\xd83d\xde00")),
    // Fixed-point floating point (exponents differ between runtime versions).
    CASE(TEXT("3.250000|3.14|2.5       |+3|2.|100000|0.0001"), TEXT("%f|%.2f|%-10.1f|%+.0f|%#.0f|%g|%g"), 3.25,
         3.14159, 2.5, 2.6, 2.0, 100000.0, 0.0001),
    CASE(TEXT("  -1.50|-001.50"), TEXT("%7.2f|%07.2f"), -1.5, -1.5),
    CASE(TEXT("100%|y"), TEXT("%d%%|%y"), 100),
    // The C standard and Windows' runtime drop '0' when a precision is given.
    CASE_UNLESS_WINE("Wine's msvcrt zero-fills despite the precision", TEXT("  001"), TEXT("%05.3d"), 1),
    CASE_UNLESS_WINE("Wine's msvcrt prints nothing for 0 with %#.0o", TEXT("0"), TEXT("%#.0o"), 0),
};

INSTANTIATE_TEST_SUITE_P(Cases, SnwprintfTest, testing::ValuesIn(format_cases));

// -1 when the output is longer than count; exactly count characters are
// stored unterminated; otherwise terminated.
TEST(SnwprintfCount, FollowsTheRuntimesTruncationRule) {
  // The text is six units long. A count of 5 stores five and returns -1; 6 stores the whole text
  // and returns 6, but has no room for the terminator; 7 is the first count that gets one.
  struct {
    size_t count;
    int result;
    int stored;
    bool terminated;
  } cases[] = {{4, -1, 4, false}, {5, -1, 5, false}, {6, 6, 6, false}, {7, 6, 6, true}, {100, 6, 6, true}};
  for (const auto &c : cases) {
    WCHAR out[120];
    // A filler that is neither zero nor part of the text, so a unit the call left alone can be
    // told from a terminator it wrote.
    for (auto &u : out) u = 0x2323;
    EXPECT_EQ(_snwprintf(out, c.count, TEXT("%s"), TEXT("abcdef")), c.result) << c.count;
    // The length is passed because the first three rows leave no terminator to stop at.
    EXPECT_EQ(show(out, c.stored), show(TEXT("abcdef"), c.stored)) << c.count;
    EXPECT_EQ(out[c.stored], c.terminated ? 0 : 0x2323) << c.count;
  }
}

// A null buffer with count 0 asks for the length: 3 + 1 + 5 = 9 for "abc|12345". With a real
// buffer, count 0 follows the truncation rule instead: "abc" does not fit and gives -1, while an
// empty text fits and gives 0.
TEST(SnwprintfCount, NullBufferAndZeroCountGiveTheLength) {
  EXPECT_EQ(_snwprintf(NULL, 0, TEXT("%s|%d"), TEXT("abc"), 12345), 9);
  WCHAR untouched[2] = {'x', 0};
  EXPECT_EQ(_snwprintf(untouched, 0, TEXT("abc")), -1);
  EXPECT_EQ(untouched[0], 'x');
  EXPECT_EQ(_snwprintf(untouched, 0, TEXT("")), 0);
}

// Turns a variadic call into the va_list that _vsnwprintf takes. The result is kept in n so that
// va_end runs before the return.
int vsnwprintf_through(WCHAR *out, size_t count, const WCHAR *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf(out, count, format, args);
  va_end(args);
  return n;
}

// The same bridge for the counting form, which has no buffer and just returns the length.
int vscwprintf_through(const WCHAR *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vscwprintf(format, args);
  va_end(args);
  return n;
}

// The expected 41 is 16 units for the first text, 3 for the separator and 22 for the second.
TEST(Vsnwprintf, TakesAnArgumentList) {
  WCHAR out[64];
  EXPECT_EQ(vsnwprintf_through(out, 64, TEXT("%S - %S"), "std::logic_error", "Object not initialized"), 41);
  EXPECT_EQ(show(out), "std::logic_error - Object not initialized");
  EXPECT_EQ(vscwprintf_through(TEXT("%s|%d"), TEXT("abc"), 12345), 9);
  EXPECT_EQ(_scwprintf(TEXT("%08x"), 1), 8);
}

TEST(Vsnwprintf, LongMessageIsCutAtTheCountAndTerminatedByTheCaller) {
  // The library's pattern: a 4,096-unit buffer, format with count 4,095,
  // terminate at 4,095 when the text was cut.
  std::basic_string<WCHAR> description(5000, 'd');
  std::basic_string<WCHAR> buffer(4096, 0x2323);
  // The text before the description takes 24 + 27 + 2 = 53 units, so with 5000 more it passes 4095
  // and is cut inside the run of 'd', after 4042 of them.
  const int n = vsnwprintf_through(&buffer[0], 4095, TEXT("COM error: [%#08x] %ls\r\n%ls"), 0x80070057u,
                                   TEXT("The parameter is incorrect."), description.c_str());
  EXPECT_EQ(n, -1);
  EXPECT_EQ(buffer[4094], 'd');
  // Index 4094 is the last unit the call may write. The filler surviving here shows that the slot
  // for the caller's terminator is left alone.
  EXPECT_EQ(buffer[4095], 0x2323);
  EXPECT_EQ(show(buffer.c_str(), 24), "COM error: [0x80070057] ");
}

// A huge width or precision is counted, not built: the count is exact.
struct huge_case {
  const char *name;
  // Makes the call when the test body runs, not when the table is built, so a skipped case never
  // executes it.
  int (*count)();
  int expected;
  const char *wine_differs;
};
void PrintTo(const huge_case &c, std::ostream *os) { *os << c.name; }

class HugeField : public testing::TestWithParam<huge_case> {};

// The skip has to come before count() is called, since one case is skipped because the call itself
// writes past a buffer under Wine.
TEST_P(HugeField, CountsEveryCharacter) {
  if (GetParam().wine_differs && running_under_wine()) GTEST_SKIP() << GetParam().wine_differs;
  EXPECT_EQ(GetParam().count(), GetParam().expected);
}

// The totals follow from what precision means for each conversion. For %f it counts decimals: "1."
// plus 1000000000 digits is 1000000002. For %g it counts significant digits: with '#' that is
// 1000000000 digits plus the point, and without '#' the trailing zeros go, leaving "1.5". For %s
// it is an upper limit, so "abc" stays 3. Expected values must fit in an int.
INSTANTIATE_TEST_SUITE_P(Fields, HugeField, testing::Values(
    huge_case{"width_of_a_billion", [] { return _scwprintf(TEXT("%1000000000d"), 1); }, 1000000000, nullptr},
    huge_case{"integer_precision_of_a_billion", [] { return _scwprintf(TEXT("%.1000000000d"), 1); }, 1000000000,
              "Wine's msvcrt writes past its buffer for an integer precision this large"},
    huge_case{"fixed_precision_of_a_billion", [] { return _scwprintf(TEXT("%.1000000000f"), 1.5); }, 1000000002, nullptr},
    huge_case{"kept_zeros_of_general", [] { return _scwprintf(TEXT("%#.1000000000g"), 1.5); }, 1000000001, nullptr},
    huge_case{"general_drops_its_zeros", [] { return _scwprintf(TEXT("%.1000000000g"), 1.5); }, 3, nullptr},
    huge_case{"string_precision_of_a_billion", [] { return _scwprintf(TEXT("%.1000000000s"), TEXT("abc")); }, 3,
              nullptr}));

}  // namespace
