// The proleptic Gregorian calendar counted in days since 1601-01-01, the
// origin of FILETIME.
#pragma once
#include <cstdint>

namespace qm::process {

struct civil_date {
  int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

int64_t days_from_civil(civil_date d);
civil_date civil_from_days(int64_t days);
unsigned days_in_month(int64_t year, unsigned month);
// 0 = Sunday; 1601-01-01 was a Monday.
unsigned day_of_week(int64_t days);

constexpr uint64_t filetime_ticks_per_second = 10'000'000;
constexpr uint64_t filetime_ticks_per_day = 86'400 * filetime_ticks_per_second;
// Seconds from 1601-01-01 to the UNIX epoch.
constexpr uint64_t unix_epoch_in_filetime_seconds = 11'644'473'600;

}  // namespace qm::process
