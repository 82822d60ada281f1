// The proleptic Gregorian calendar of the layer, on <chrono>'s civil dates:
// day numbers count from 1601-01-01, the origin of FILETIME (OLE
// Automation's dates count from 1899-12-30 on the same calendar).
#pragma once
#include <cstdint>

namespace qm::process {

struct civil_date {
  int64_t year;    // -32767..32767
  unsigned month;  // 1..12
  unsigned day;    // 1..31; any other value counts on from the 1st (0 is the day before)
};

int64_t days_from_civil(civil_date d);
civil_date civil_from_days(int64_t days);
bool is_leap_year(int64_t year);
unsigned days_in_month(int64_t year, unsigned month);
// 0 = Sunday; 1601-01-01 was a Monday.
unsigned day_of_week(int64_t days);

constexpr uint64_t filetime_ticks_per_second = 10'000'000;
constexpr uint64_t filetime_ticks_per_day = 86'400 * filetime_ticks_per_second;
// Seconds from 1601-01-01 to the UNIX epoch.
constexpr uint64_t unix_epoch_in_filetime_seconds = 11'644'473'600;

}  // namespace qm::process
