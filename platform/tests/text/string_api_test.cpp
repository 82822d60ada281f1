// lstr*, CompareStringOrdinal and CharUpper/CharLower. Portable.
#include <windows.h>

#include <gtest/gtest.h>

#include "text_test_support.h"

namespace {

using text_test::show;

// A pair of strings, either of which may be null, with the exact results wanted. The test compares
// for equality, so -1 and 1 are required values and not just signs.
struct compare_case {
  const WCHAR *a;
  const WCHAR *b;
  int with_case;     // lstrcmpW
  int without_case;  // lstrcmpiW
};

// Names the case in gtest's messages.
void PrintTo(const compare_case &c, std::ostream *os) {
  *os << (c.a ? show(c.a) : "NULL") << " vs " << (c.b ? show(c.b) : "NULL");
}

class LstrcmpTest : public testing::TestWithParam<compare_case> {};

TEST_P(LstrcmpTest, OrdersLikeTheDefaultSort) {
  const auto &c = GetParam();
  // Null pointers are replaced by the word NULL, so a failing null row can still be printed.
  const std::string label = std::string(c.a ? show(c.a) : "NULL") + " vs " + (c.b ? show(c.b) : "NULL");
  EXPECT_EQ(lstrcmpW(c.a, c.b), c.with_case) << label;
  EXPECT_EQ(lstrcmpiW(c.a, c.b), c.without_case) << label;
}

// Case only breaks ties. "abc" against "ABD" is decided by c and d, so both functions give -1.
// "Ab" and "aB" have the same letters, so lstrcmpiW gives 0 and lstrcmpW goes by the first case
// difference, where 'A' sorts after 'a'. Some pairs appear in both orders to check that the sign
// flips.
const compare_case compare_cases[] = {
    {TEXT("abc"), TEXT("abc"), 0, 0},
    {TEXT("a"), TEXT("A"), -1, 0},  // lower case first
    {TEXT("A"), TEXT("a"), 1, 0},
    {TEXT("a"), TEXT("B"), -1, -1},  // letters before case
    {TEXT("B"), TEXT("a"), 1, 1},
    {TEXT("abc"), TEXT("ABD"), -1, -1},
    {TEXT("Ab"), TEXT("aB"), 1, 0},
    {TEXT("ab"), TEXT("abc"), -1, -1},
    {TEXT("_"), TEXT("a"), -1, -1},  // punctuation before letters
    {TEXT("{"), TEXT("a"), -1, -1},
    {TEXT("1"), TEXT("a"), -1, -1},  // digits before letters
    {TEXT("\x00e9"), TEXT("f"), -1, -1},  // an accent stays with its letter
    {TEXT("\x00e9"), TEXT("\x00c9"), -1, 0},
    {TEXT("OutputDebugString"), TEXT("outputdebugSTRING"), 1, 0},
    {TEXT("C:\\trace\\a.log"), TEXT("C:\\trace\\b.log"), -1, -1},
    {NULL, NULL, 0, 0},  // a null string sorts before everything, even ""
    {NULL, TEXT(""), -1, -1},
    {TEXT("a"), NULL, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, LstrcmpTest, testing::ValuesIn(compare_cases));

// Lengths are in code units; a negative one makes the call look for the terminator, and a positive
// one can stop short of it or run past it. result is a CSTR_ constant, where equal is 2 and not 0.
struct ordinal_case {
  const WCHAR *a;
  int a_length;
  const WCHAR *b;
  int b_length;
  BOOL ignore_case;
  int result;
};

// Names the case in gtest's messages.
void PrintTo(const ordinal_case &c, std::ostream *os) {
  *os << show(c.a) << " vs " << show(c.b) << (c.ignore_case ? " ignoring case" : "");
}

class CompareStringOrdinalTest : public testing::TestWithParam<ordinal_case> {};

TEST_P(CompareStringOrdinalTest, ComparesCodeUnits) {
  const auto &c = GetParam();
  EXPECT_EQ(CompareStringOrdinal(c.a, c.a_length, c.b, c.b_length, c.ignore_case), c.result)
      << show(c.a) << " vs " << show(c.b) << (c.ignore_case ? " ignoring case" : "");
}

// The counted row "abX" against "abY" is equal because a length of 2 never reaches the third unit.
// The direction of folding shows in the '_' row: 0x5F is above 'A' (0x41) but below 'a' (0x61), so
// folding to lower case would reverse the result.
const ordinal_case ordinal_cases[] = {
    {TEXT("abc"), -1, TEXT("ABC"), -1, TRUE, CSTR_EQUAL},
    {TEXT("abc"), -1, TEXT("ABC"), -1, FALSE, CSTR_GREATER_THAN},  // 'a' > 'A' as code units
    {TEXT("OutputDebugString"), -1, TEXT("OUTPUTDEBUGSTRING"), -1, TRUE, CSTR_EQUAL},
    {TEXT("ab"), -1, TEXT("abc"), -1, FALSE, CSTR_LESS_THAN},
    {TEXT("abX"), 2, TEXT("abY"), 2, FALSE, CSTR_EQUAL},
    {TEXT("a"), -2, TEXT("a"), -1, FALSE, CSTR_EQUAL},  // any negative length means terminated
    {TEXT(""), 0, TEXT(""), 0, FALSE, CSTR_EQUAL},
    {TEXT("a\0b"), 3, TEXT("a\0c"), 3, FALSE, CSTR_LESS_THAN},  // counted strings go past a terminator
    {TEXT("_"), -1, TEXT("a"), -1, TRUE, CSTR_GREATER_THAN},  // folded to upper case: '_' > 'A'
    {TEXT("\x00e9"), -1, TEXT("\x00c9"), -1, TRUE, CSTR_EQUAL},
    {TEXT("\x00ff"), -1, TEXT("\x0178"), -1, TRUE, CSTR_EQUAL},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompareStringOrdinalTest, testing::ValuesIn(ordinal_cases));

// The return value 0 means failure here, distinct from the three CSTR_ results, so callers must
// not read it as "equal".
TEST(CompareStringOrdinal, NullStringIsAnInvalidParameter) {
  SetLastError(0);
  EXPECT_EQ(CompareStringOrdinal(NULL, -1, TEXT("a"), -1, FALSE), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Cleared again so that the second check cannot pass on the error left by the first call.
  SetLastError(0);
  EXPECT_EQ(CompareStringOrdinal(TEXT("a"), -1, NULL, -1, TRUE), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The emoji is one character but a surrogate pair, so it counts as 2. Null counts as 0 in both the
// wide and the narrow form.
TEST(Lstrlen, CountsUnitsAndTakesNull) {
  EXPECT_EQ(lstrlenW(TEXT("abc")), 3);
  EXPECT_EQ(lstrlenW(TEXT("\xd83d\xde00")), 2);
  EXPECT_EQ(lstrlenW(NULL), 0);
  EXPECT_EQ(lstrlenA("abc"), 3);
  EXPECT_EQ(lstrlenA(NULL), 0);
}

// The length includes the terminator: 4 copies three units, 1 leaves an empty string and 7 fits
// the six units exactly. A length of 100 is larger than the buffer, but copying ends with the
// source, so just seven units are written.
TEST(Lstrcpyn, CopiesAtMostOneLessThanTheLengthAndTerminates) {
  struct {
    int max_length;
    const WCHAR *expected;
  } cases[] = {{4, TEXT("abc")}, {1, TEXT("")}, {7, TEXT("abcdef")}, {100, TEXT("abcdef")}};
  for (const auto &c : cases) {
    WCHAR buffer[8];
    // With no zero in the filler, the terminator that show stops at has to come from the call.
    for (auto &u : buffer) u = 0x2323;
    EXPECT_EQ(lstrcpynW(buffer, TEXT("abcdef"), c.max_length), buffer);
    EXPECT_EQ(show(buffer), show(c.expected)) << "max " << c.max_length;
  }
  WCHAR untouched[2] = {'x', 0};
  // With length 0 there is no room even for a terminator, so nothing is written, yet the
  // destination is still returned.
  EXPECT_EQ(lstrcpynW(untouched, TEXT("abc"), 0), untouched);
  EXPECT_EQ(untouched[0], 'x');
}

// The steps build on each other: buffer starts uninitialized, so the copy has to come before the
// first append. After that, a null on either side makes each of the three functions return null
// instead of the destination.
TEST(LstrCopyAndConcatenate, WorkAndRejectNullWithNull) {
  WCHAR buffer[16];
  EXPECT_EQ(lstrcpyW(buffer, TEXT("ab")), buffer);
  EXPECT_EQ(lstrcatW(buffer, TEXT("cd")), buffer);
  EXPECT_EQ(show(buffer), "abcd");
  EXPECT_EQ(lstrcatW(buffer, TEXT("")), buffer);
  EXPECT_EQ(show(buffer), "abcd");
  EXPECT_EQ(lstrcpyW(NULL, TEXT("x")), (LPWSTR)NULL);
  EXPECT_EQ(lstrcpyW(buffer, NULL), (LPWSTR)NULL);
  EXPECT_EQ(lstrcatW(NULL, TEXT("x")), (LPWSTR)NULL);
  EXPECT_EQ(lstrcatW(buffer, NULL), (LPWSTR)NULL);
  EXPECT_EQ(lstrcpynW(NULL, TEXT("x"), 4), (LPWSTR)NULL);
  EXPECT_EQ(lstrcpynW(buffer, NULL, 4), (LPWSTR)NULL);
}

struct case_mapping {
  WCHAR original;
  WCHAR upper;
  WCHAR lower;
};

// A unit changes only when mapping the result back gives the same unit. 0x00e9 raises to 0x00c9,
// which lowers to 0x00e9 again, so it maps. Final sigma 0x03c2 would raise to 0x03a3, which lowers
// to 0x03c3, so it stays as it is.
TEST(CharUpperLower, MapOnlyRoundTrippingLetters) {
  const case_mapping cases[] = {
      {'a', 'A', 'a'},
      {'Z', 'Z', 'z'},
      {'1', '1', '1'},
      {0x00e9, 0x00c9, 0x00e9},
      {0x00ff, 0x0178, 0x00ff},  // y with diaeresis has its capital outside Latin-1
      {0x00df, 0x00df, 0x00df},  // sharp s has no single-unit capital
      {0x0131, 0x0131, 0x0131},  // dotless i: its capital I lowers to i
      {0x0130, 0x0130, 0x0130},  // dotted capital I: i raises to I
      {0x03c2, 0x03c2, 0x03c2},  // final sigma
      {0x01c5, 0x01c5, 0x01c5},  // title-case digraph
      {0x212a, 0x212a, 0x212a},  // Kelvin sign
      {0x2126, 0x2126, 0x2126},  // Ohm sign
      {0x0434, 0x0414, 0x0434},  // Cyrillic
  };
  for (const auto &c : cases) {
    // Both calls convert in place, so each direction gets its own one-letter, terminated copy of
    // the original.
    WCHAR upper[2] = {c.original, 0};
    WCHAR lower[2] = {c.original, 0};
    EXPECT_EQ(CharUpperW(upper), upper);
    EXPECT_EQ(CharLowerW(lower), lower);
    // The message prints the original in hex, because some of these letters look alike.
    EXPECT_EQ(upper[0], c.upper) << show(upper) << " from " << std::hex << (unsigned)c.original;
    EXPECT_EQ(lower[0], c.lower) << show(lower) << " from " << std::hex << (unsigned)c.original;
  }
}

// The second call works on the first one's result, so the capitals of the original text are not
// restored. Blanks and the digit pass through both unchanged.
TEST(CharUpperLower, StringsInPlaceAndSingleCharacters) {
  WCHAR text[] = TEXT("Trace\x00e9 File 1");
  CharUpperW(text);
  EXPECT_EQ(show(text), show(TEXT("TRACE\x00c9 FILE 1")));
  CharLowerW(text);
  EXPECT_EQ(show(text), show(TEXT("trace\x00e9 file 1")));
  // A "pointer" below 64K is one character, returned converted.
  EXPECT_EQ((ULONG_PTR)CharUpperW((LPWSTR)(ULONG_PTR)'q'), (ULONG_PTR)'Q');
  EXPECT_EQ((ULONG_PTR)CharLowerW((LPWSTR)(ULONG_PTR)0x00c9), (ULONG_PTR)0x00e9);
}

}  // namespace
