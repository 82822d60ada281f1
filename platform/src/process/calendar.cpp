#include "process/calendar.h"

namespace qm::process {
namespace {
// The 400-year cycle starting on 1601-01-01 (the year after a leap century
// year): eras count from 1600-03-01 so that leap days end each era year.
constexpr int64_t days_per_era = 146'097;
constexpr int64_t days_1600_03_01_to_1601_01_01 = 306;
}  // namespace

int64_t days_from_civil(civil_date d) {
  int64_t y = d.year - (d.month <= 2 ? 1 : 0) - 1600;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t year_of_era = y - era * 400;
  int64_t day_of_year = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * days_per_era + day_of_era - days_1600_03_01_to_1601_01_01;
}

civil_date civil_from_days(int64_t days) {
  int64_t z = days + days_1600_03_01_to_1601_01_01;
  int64_t era = (z >= 0 ? z : z - days_per_era + 1) / days_per_era;
  int64_t day_of_era = z - era * days_per_era;
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t mp = (5 * day_of_year + 2) / 153;
  unsigned day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
  unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = year_of_era + era * 400 + 1600 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

unsigned days_in_month(int64_t year, unsigned month) {
  static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : lengths[month - 1];
}

unsigned day_of_week(int64_t days) { return static_cast<unsigned>((days % 7 + 7 + 1) % 7); }

}  // namespace qm::process
