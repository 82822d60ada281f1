// FILETIME and SYSTEMTIME conversions at the limits of their ranges.
#include <windows.h>

#include <gtest/gtest.h>

#include "process_test_support.h"

namespace {

using process_test::is_wine;

// Joins the halves into one count of 100 ns units since the start of 1601 (UTC), so that results
// compare as plain integers.
ULONGLONG ticks(const FILETIME &ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME filetime(ULONGLONG v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

// The weekday comes last and defaults to 0 (Sunday), so most cases here carry one that does not
// match their date. That is harmless, since the conversion to FILETIME ignores the field.
SYSTEMTIME systemtime(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0, WORD dow = 0) {
  SYSTEMTIME t;
  t.wYear = y;
  t.wMonth = mo;
  t.wDayOfWeek = dow;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = ms;
  return t;
}

// ticks and day_of_week are the expected results. The weekday is kept apart from time because
// time.wDayOfWeek is just the default 0.
struct calendar_case {
  const char *what;
  SYSTEMTIME time;
  ULONGLONG ticks;
  WORD day_of_week;
};

class CalendarPoints : public testing::TestWithParam<calendar_case> {};

TEST_P(CalendarPoints, ConvertBothWays) {
  const calendar_case &c = GetParam();
  // Starts from a value no case expects, so a call that reports success without writing ft still
  // fails the comparison.
  FILETIME ft = filetime(~0ull);
  ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft)) << c.what;
  EXPECT_EQ(ticks(ft), c.ticks) << c.what;

  SYSTEMTIME back;
  FILETIME in = filetime(c.ticks);
  ASSERT_TRUE(FileTimeToSystemTime(&in, &back)) << c.what;
  EXPECT_EQ(back.wYear, c.time.wYear);
  EXPECT_EQ(back.wMonth, c.time.wMonth);
  EXPECT_EQ(back.wDay, c.time.wDay);
  EXPECT_EQ(back.wHour, c.time.wHour);
  EXPECT_EQ(back.wMinute, c.time.wMinute);
  EXPECT_EQ(back.wSecond, c.time.wSecond);
  EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  EXPECT_EQ(back.wDayOfWeek, c.day_of_week) << c.what;
}

// The tick counts can be checked by hand: 1601 has 365 days of 864000000000 ticks, 315360000000000
// in all, and one millisecond (10000 ticks) less gives 315359999990000.
INSTANTIATE_TEST_SUITE_P(
    Limits, CalendarPoints,
    testing::Values(calendar_case{"the origin, a Monday", systemtime(1601, 1, 1), 0, 1},
                    calendar_case{"last millisecond of 1601", systemtime(1601, 12, 31, 23, 59, 59, 999),
                                  315359999990000ull, 1},
                    calendar_case{"UNIX epoch, a Thursday", systemtime(1970, 1, 1), 116444736000000000ull, 4},
                    calendar_case{"leap day of a 400-year leap century", systemtime(2000, 2, 29),
                                  125962560000000000ull, 2},
                    calendar_case{"day after a leap day", systemtime(2024, 3, 1, 12, 30, 15, 250),
                                  133537698152500000ull, 5},
                    calendar_case{"last millisecond of year 30827", systemtime(30827, 12, 31, 23, 59, 59, 999),
                                  0x7FFF35F4F06C58F0ull, 5}));

// The largest positive signed 64-bit value is 10675199 whole days plus 10085.4775807 seconds,
// which is 02:48:05.477 with the last 5807 ticks dropped. The weekday follows from the day count:
// (10675199 + 1) % 7 = 4, a Thursday.
TEST(FileTimeToSystemTime, LargestFileTimeIsIn30828) {
  FILETIME ft = filetime(0x7FFFFFFFFFFFFFFFull);
  SYSTEMTIME t;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &t));
  EXPECT_EQ(t.wYear, 30828);
  EXPECT_EQ(t.wMonth, 9);
  EXPECT_EQ(t.wDay, 14);
  EXPECT_EQ(t.wHour, 2);
  EXPECT_EQ(t.wMinute, 48);
  EXPECT_EQ(t.wSecond, 5);
  EXPECT_EQ(t.wMilliseconds, 477);
  EXPECT_EQ(t.wDayOfWeek, 4);
}

// Tells cutting off from rounding: 9999 ticks would round to 1 ms.
TEST(FileTimeToSystemTime, SubMillisecondTicksAreCutOff) {
  FILETIME ft = filetime(9999);  // 0.9999 ms
  SYSTEMTIME t;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &t));
  EXPECT_EQ(t.wMilliseconds, 0);
}

// Values that are negative when read as signed 64-bit. The first is one tick past the largest
// FILETIME accepted above.
class FileTimeHighBit : public testing::TestWithParam<ULONGLONG> {};

TEST_P(FileTimeHighBit, IsRejected) {
  FILETIME ft = filetime(GetParam());
  SYSTEMTIME t;
  // A marker value, so that an error code left by an earlier call cannot pass for the one expected
  // here.
  SetLastError(0xdead);
  EXPECT_FALSE(FileTimeToSystemTime(&ft, &t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

INSTANTIATE_TEST_SUITE_P(Limits, FileTimeHighBit,
                         testing::Values(0x8000000000000000ull, 0x8000000000000001ull, 0xFFFFFFFFFFFFFFFFull));

struct invalid_case {
  const char *what;
  SYSTEMTIME time;
  bool wine_accepts;  // Wine 8 skips some of Windows' checks
};

class InvalidSystemTime : public testing::TestWithParam<invalid_case> {};

TEST_P(InvalidSystemTime, IsRejected) {
  const invalid_case &c = GetParam();
  // Skips only the marked cases, and only under Wine; on other platforms they must be rejected
  // too.
  if (c.wine_accepts && is_wine()) GTEST_SKIP() << "Wine accepts " << c.what << "; Windows does not";
  FILETIME ft = filetime(0x1234);
  SetLastError(0xdead);
  EXPECT_FALSE(SystemTimeToFileTime(&c.time, &ft)) << c.what;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
}

// Each case is just outside a limit. Year 1600 ends one millisecond before tick 0. Year 30828 is
// refused here although FileTimeToSystemTime can return dates in it, so the two directions do not
// share an upper limit. 1900 is divisible by 100 but not by 400, so it has no February 29.
INSTANTIATE_TEST_SUITE_P(
    Fields, InvalidSystemTime,
    testing::Values(invalid_case{"year 1600", systemtime(1600, 12, 31, 23, 59, 59, 999), false},
                    invalid_case{"year 30828", systemtime(30828, 1, 1), true},
                    invalid_case{"month 0", systemtime(2024, 0, 1), false},
                    invalid_case{"month 13", systemtime(2024, 13, 1), false},
                    invalid_case{"day 0", systemtime(2024, 1, 0), false},
                    invalid_case{"April 31", systemtime(2024, 4, 31), false},
                    invalid_case{"February 29 of 2023", systemtime(2023, 2, 29), true},
                    invalid_case{"February 29 of 1900, a century", systemtime(1900, 2, 29), true},
                    invalid_case{"February 30 of a leap year", systemtime(2024, 2, 30), false},
                    invalid_case{"hour 24", systemtime(2024, 1, 1, 24), false},
                    invalid_case{"minute 60", systemtime(2024, 1, 1, 0, 60), false},
                    invalid_case{"second 60", systemtime(2024, 1, 1, 0, 0, 60), false},
                    invalid_case{"millisecond 1000", systemtime(2024, 1, 1, 0, 0, 0, 1000), false}));

TEST(SystemTimeToFileTime, IgnoresDayOfWeek) {
  // 9 lies outside the weekday range of 0 to 6.
  SYSTEMTIME with_nonsense = systemtime(2024, 1, 1, 0, 0, 0, 0, 9);
  SYSTEMTIME plain = systemtime(2024, 1, 1);
  FILETIME a, b;
  ASSERT_TRUE(SystemTimeToFileTime(&with_nonsense, &a));
  ASSERT_TRUE(SystemTimeToFileTime(&plain, &b));
  EXPECT_EQ(ticks(a), ticks(b));
}

TEST(SystemTimeToFileTime, EveryDayOfFourHundredYearsRoundTrips) {
  // A full Gregorian cycle: every month length and leap rule, day by day.
  const ULONGLONG day = 864000000000ull;
  FILETIME ft = filetime(0);
  SYSTEMTIME t;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &t));
  // 400 * 365 + 97 leap days = 146097 days. Day 0 is a Monday, hence the n + 1 in the weekday
  // check. The assertions stop at the first bad day instead of reporting thousands.
  for (ULONGLONG n = 0; n < 146097; ++n) {
    FILETIME in = filetime(n * day);
    ASSERT_TRUE(FileTimeToSystemTime(&in, &t)) << n;
    ASSERT_EQ(t.wDayOfWeek, (n + 1) % 7) << n;
    FILETIME out;
    ASSERT_TRUE(SystemTimeToFileTime(&t, &out)) << n;
    ASSERT_EQ(ticks(out), n * day) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
  }
  // t still holds the last day converted, n = 146096, which closes the cycle that began on 1
  // January 1601.
  EXPECT_EQ(t.wYear, 2000);
  EXPECT_EQ(t.wMonth, 12);
  EXPECT_EQ(t.wDay, 31);
}

TEST(SystemClock, SystemTimeAgreesWithFileTime) {
  FILETIME before, after;
  SYSTEMTIME now;
  // The order matters: the two FILETIME readings must enclose the SYSTEMTIME one. Dividing by
  // 10000 below drops the part of a millisecond that now lacks; otherwise a before of 12345678
  // ticks would exceed a converted value of 12340000.
  GetSystemTimeAsFileTime(&before);
  GetSystemTime(&now);
  GetSystemTimeAsFileTime(&after);
  FILETIME converted;
  ASSERT_TRUE(SystemTimeToFileTime(&now, &converted));
  // GetSystemTime has millisecond resolution: compare at that resolution.
  EXPECT_LE(ticks(before) / 10000, ticks(converted) / 10000);
  EXPECT_LE(ticks(converted) / 10000, ticks(after) / 10000);
  EXPECT_GE(now.wYear, 2024);
}

TEST(TickCount, ThirtyTwoBitCountIsTheLowPartOfTheSixtyFourBitOne) {
  // The wide count is read first so that narrow is never behind it. The unsigned subtraction also
  // survives a wrap of the 32-bit count: from 0xFFFFFFFF to 5 the difference is 6.
  ULONGLONG wide = GetTickCount64();
  DWORD narrow = GetTickCount();
  // Taken one after the other: equal but for the ticks in between.
  EXPECT_LE(static_cast<DWORD>(narrow - static_cast<DWORD>(wide)), 1000u);
}

TEST(PerformanceCounter, RunsForwardAtItsFrequency) {
  LARGE_INTEGER frequency, first, second;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency.QuadPart, 0);
  ASSERT_TRUE(QueryPerformanceCounter(&first));
  // Leaves time for the counter to advance, since the comparison below is strict and two readings
  // in a row could be equal.
  Sleep(2);
  ASSERT_TRUE(QueryPerformanceCounter(&second));
  EXPECT_GT(second.QuadPart, first.QuadPart);
}

}  // namespace
