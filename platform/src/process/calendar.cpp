// Day numbers and civil dates through std::chrono's calendar.
#include "process/calendar.h"

#include <chrono>

namespace qm::process {
namespace {

namespace chrono = std::chrono;

// Day 0 of the numbering, so earlier dates have negative numbers.
constexpr chrono::sys_days origin = chrono::sys_days{chrono::year{1601} / chrono::January / 1};

chrono::year_month first_of(int64_t year, unsigned month) {
  return chrono::year{static_cast<int>(year)} / chrono::month{month};
}

}  // namespace

int64_t days_from_civil(civil_date d) {
  const chrono::sys_days first{first_of(d.year, d.month) / 1};
  // The day is added as a plain count from the first of the month, so one past the month's end
  // runs on: 31 April gives the number of 1 May.
  return (first - origin).count() + (static_cast<int64_t>(d.day) - 1);
}

civil_date civil_from_days(int64_t days) {
  const chrono::year_month_day date{origin + chrono::days{days}};
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

bool is_leap_year(int64_t year) { return chrono::year{static_cast<int>(year)}.is_leap(); }

unsigned days_in_month(int64_t year, unsigned month) {
  // The year matters only for February: 29 days in 2024, 28 in 2023.
  return static_cast<unsigned>((first_of(year, month) / chrono::last).day());
}

// Sunday is 0; day 0 was a Monday and gives 1.
unsigned day_of_week(int64_t days) { return chrono::weekday{origin + chrono::days{days}}.c_encoding(); }

}  // namespace qm::process
