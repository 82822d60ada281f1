// DATE <-> SYSTEMTIME: range ends, negative dates, rounding to the second.
#include <gtest/gtest.h>

#include "oleaut_test_support.h"

using oleaut_test::running_under_wine;

namespace {

// One DATE with the calendar fields it should give. Where ok is 0 the remaining fields are
// placeholders and are not compared.
struct to_system_case {
  double date;
  int ok;
  WORD year, month, day, hour, minute, second, day_of_week;
};
// GoogleTest prints a failing parameter through this operator, so a failure names the date.
std::ostream &operator<<(std::ostream &os, const to_system_case &c) { return os << c.date; }

// The day of the week of a time rounded into the next day is not checked:
// Wine keeps the day it started from.
constexpr WORD any_day = 0xFFFF;

class VariantTimeToSystemTimeTable : public ::testing::TestWithParam<to_system_case> {};

TEST_P(VariantTimeToSystemTimeTable, GivesTheCalendarTime) {
  const to_system_case &c = GetParam();
  SYSTEMTIME st = {};
  // The return value is compared with exactly 1 or 0, and a mismatch ends the case before the
  // fields are read.
  ASSERT_EQ(VariantTimeToSystemTime(c.date, &st), c.ok);
  if (!c.ok) return;
  EXPECT_EQ(st.wYear, c.year);
  EXPECT_EQ(st.wMonth, c.month);
  EXPECT_EQ(st.wDay, c.day);
  EXPECT_EQ(st.wHour, c.hour);
  EXPECT_EQ(st.wMinute, c.minute);
  EXPECT_EQ(st.wSecond, c.second);
  // Times are rounded to whole seconds, so no row may leave milliseconds behind.
  EXPECT_EQ(st.wMilliseconds, 0);
  if (c.day_of_week != any_day) {
    EXPECT_EQ(st.wDayOfWeek, c.day_of_week);
  }
}

// For -1.25 the whole part goes back one day to 29 December and the fraction .25 adds six hours,
// giving 06:00. For -657434.999 the fraction is .999 * 86400 = 86313.6 seconds, rounded to 86314,
// which is 23:58:34. For 0.99999999 the rounding reaches 86400 seconds, so the result is midnight
// of the following day.
INSTANTIATE_TEST_SUITE_P(Dates, VariantTimeToSystemTimeTable, ::testing::Values(
    to_system_case{0.0, 1, 1899, 12, 30, 0, 0, 0, 6},
    to_system_case{25569.0, 1, 1970, 1, 1, 0, 0, 0, 4},
    to_system_case{25569.5, 1, 1970, 1, 1, 12, 0, 0, 4},
    to_system_case{36526.75, 1, 2000, 1, 1, 18, 0, 0, 6},
    to_system_case{36585.0, 1, 2000, 2, 29, 0, 0, 0, 2},
    // Negative dates: the day counts back, the fraction still forward.
    to_system_case{-1.25, 1, 1899, 12, 29, 6, 0, 0, 5},
    to_system_case{-0.5, 1, 1899, 12, 30, 12, 0, 0, 6},
    to_system_case{-657434.0, 1, 100, 1, 1, 0, 0, 0, 5},
    to_system_case{-657434.999, 1, 100, 1, 1, 23, 58, 34, 5},
    to_system_case{-657435.0, 0, 0, 0, 0, 0, 0, 0, 0},
    to_system_case{2958465.0, 1, 9999, 12, 31, 0, 0, 0, 5},
    to_system_case{2958465.99999, 1, 9999, 12, 31, 23, 59, 59, 5},
    to_system_case{2958466.0, 0, 0, 0, 0, 0, 0, 0, 0},
    to_system_case{1e10, 0, 0, 0, 0, 0, 0, 0, 0},
    // Milliseconds round to the nearest second, carrying into the next day.
    to_system_case{1.0 / 3, 1, 1899, 12, 30, 8, 0, 0, 6},
    to_system_case{0.99999999, 1, 1899, 12, 31, 0, 0, 0, any_day},
    to_system_case{36526.0 + 0.4999 / 86400, 1, 2000, 1, 1, 0, 0, 0, 6},
    to_system_case{36526.0 + 0.5001 / 86400, 1, 2000, 1, 1, 0, 0, 1, 6},
    to_system_case{36526.5 + 0.5 / 86400, 1, 2000, 1, 1, 12, 0, 1, 6}));

// The input fields come first, then the expected return value and DATE; date is compared only when
// ok is nonzero.
struct to_date_case {
  WORD year, month, day, hour, minute, second, milliseconds;
  int ok;
  double date;
};
std::ostream &operator<<(std::ostream &os, const to_date_case &c) {
  return os << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
}

class SystemTimeToVariantTimeTable : public ::testing::TestWithParam<to_date_case> {};

TEST_P(SystemTimeToVariantTimeTable, GivesTheDate) {
  const to_date_case &c = GetParam();
  // SYSTEMTIME has the day of the week between month and day. It is passed as 0 for each row, so
  // the result must come from the other fields.
  SYSTEMTIME st = {c.year, c.month, 0, c.day, c.hour, c.minute, c.second, c.milliseconds};
  // No row expects -99, so a successful call that writes nothing is noticed.
  double date = -99;
  ASSERT_EQ(SystemTimeToVariantTime(&st, &date), c.ok);
  if (c.ok) {
    // The comparison allows a few units in the last place, since fractions such as 86399/86400
    // have no exact binary form.
    EXPECT_DOUBLE_EQ(date, c.date);
  }
}

// 1 January 1980 is 29221. Day 0 is the day before, 29220; month 0 is December 1979, so its first
// day is 29190. 30 February in that leap year becomes 1 March, 29221 + 31 + 29 = 29281. Hour 25
// adds 25/24 of a day.
INSTANTIATE_TEST_SUITE_P(Times, SystemTimeToVariantTimeTable, ::testing::Values(
    to_date_case{1970, 1, 1, 0, 0, 0, 0, 1, 25569.0},
    to_date_case{1970, 1, 1, 12, 0, 0, 500, 1, 25569.5},  // milliseconds are ignored
    to_date_case{1899, 12, 30, 0, 0, 0, 0, 1, 0.0},
    to_date_case{1899, 12, 29, 6, 0, 0, 0, 1, -1.25},
    to_date_case{100, 1, 1, 0, 0, 0, 0, 1, -657434.0},
    to_date_case{9999, 12, 31, 23, 59, 59, 999, 1, 2958465.0 + 86399.0 / 86400},
    to_date_case{10000, 1, 1, 0, 0, 0, 0, 0, 0},
    to_date_case{0xFFFF, 1, 1, 0, 0, 0, 0, 0, 0},
    // Two-digit years: 0-29 are 2000-2029, 30-99 are 1930-1999.
    to_date_case{29, 1, 1, 0, 0, 0, 0, 1, 47119.0},
    to_date_case{99, 1, 1, 0, 0, 0, 0, 1, 36161.0},
    to_date_case{0, 1, 1, 0, 0, 0, 0, 1, 36526.0},
    // Out-of-range fields roll over; months above 12 and days above 31 fail.
    to_date_case{1980, 1, 0, 0, 0, 0, 0, 1, 29220.0},
    to_date_case{1980, 0, 1, 0, 0, 0, 0, 1, 29190.0},
    to_date_case{1980, 2, 30, 0, 0, 0, 0, 1, 29281.0},
    to_date_case{1980, 1, 1, 25, 0, 0, 0, 1, 29221.0 + 25.0 / 24},
    to_date_case{1980, 13, 1, 0, 0, 0, 0, 0, 0},
    to_date_case{1980, 1, 32, 0, 0, 0, 0, 0, 0}));

// Windows' default two-digit year window ends in 2029; Wine's in 2030.
TEST(Dates, YearThirtyIsNineteenThirty) {
  if (running_under_wine()) GTEST_SKIP() << "Wine reads year 30 as 2030";
  SYSTEMTIME st = {30, 1, 0, 1, 0, 0, 0, 0};
  double date = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&st, &date));
  // 10959 is 1 January 1930; the same day in 2030 would be 47484.
  EXPECT_EQ(date, 10959.0);
}

TEST(Dates, RoundTripOfEverySecondOfADay) {
  // The loop samples the day in steps of 37 seconds. 37 shares no factor with 60, so each second
  // value from 0 to 59 still occurs within 60 steps.
  for (int s = 0; s < 86400; s += 37) {
    // Splits s into clock fields: 3700 becomes 1 hour, 1 minute and 40 seconds.
    SYSTEMTIME st = {2024, 2, 0, 29, WORD(s / 3600), WORD(s / 60 % 60), WORD(s % 60), 0};
    double date;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &date));
    SYSTEMTIME back = {};
    ASSERT_TRUE(VariantTimeToSystemTime(date, &back));
    ASSERT_EQ(back.wHour * 3600 + back.wMinute * 60 + back.wSecond, s);
    // The day is checked too, because a rounding carry past midnight would turn 29 February into 1
    // March.
    ASSERT_EQ(back.wDay, 29);
  }
}

TEST(Dates, UdateCarriesTheDayOfTheYear) {
  UDATE ud = {};
  ASSERT_EQ(VarUdateFromDate(36585.0, 0, &ud), S_OK);  // 29 February 2000
  // 31 days of January plus 29 of February make 60.
  EXPECT_EQ(ud.wDayOfYear, 60);
  EXPECT_EQ(VarUdateFromDate(2958466.0, 0, &ud), E_INVALIDARG);
  double date = 0;
  // Converts the UDATE filled by the first call, so the refused date in between must have left its
  // calendar fields unchanged.
  ASSERT_EQ(VarDateFromUdate(&ud, 0, &date), S_OK);
  EXPECT_EQ(date, 36585.0);
}

}  // namespace
