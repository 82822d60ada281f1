// FILETIME <-> SYSTEMTIME, with Windows' ranges: a FILETIME is valid up to
// 0x7FFFFFFFFFFFFFFF (30828-09-14), a SYSTEMTIME for years 1601 to 30827.
#include <windows.h>

#include "base/api_entry.h"
#include "process/calendar.h"

using namespace qm::process;

namespace {
constexpr WORD first_year = 1601;
constexpr WORD last_year = 30827;

// The month is checked before days_in_month receives it, so keep that order. wDayOfWeek is not
// looked at, so a wrong weekday does not make a time invalid.
bool valid(const SYSTEMTIME &t) {
  return t.wYear >= first_year && t.wYear <= last_year && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= days_in_month(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000;
}
}  // namespace

QM_API BOOL WINAPI FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime) {
  qm::api_entry();
  if (!lpFileTime || !lpSystemTime || (lpFileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  uint64_t ticks = (static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32) | lpFileTime->dwLowDateTime;
  int64_t days = static_cast<int64_t>(ticks / filetime_ticks_per_day);
  // A millisecond is 10,000 ticks and the remainder is dropped, so converting there and back can
  // lose up to 9,999 ticks. As an example, 45,296,789 ms gives 12:34:56.789: 45,296,789 / 60,000
  // is 754 minutes, and 754 % 60 is 34.
  uint64_t ms_of_day = (ticks % filetime_ticks_per_day) / 10'000;
  civil_date date = civil_from_days(days);
  lpSystemTime->wYear = static_cast<WORD>(date.year);
  lpSystemTime->wMonth = static_cast<WORD>(date.month);
  lpSystemTime->wDay = static_cast<WORD>(date.day);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(day_of_week(days));
  lpSystemTime->wHour = static_cast<WORD>(ms_of_day / 3'600'000);
  lpSystemTime->wMinute = static_cast<WORD>(ms_of_day / 60'000 % 60);
  lpSystemTime->wSecond = static_cast<WORD>(ms_of_day / 1'000 % 60);
  lpSystemTime->wMilliseconds = static_cast<WORD>(ms_of_day % 1'000);
  return TRUE;
}

QM_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime) {
  qm::api_entry();
  if (!lpSystemTime || !lpFileTime || !valid(*lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME &t = *lpSystemTime;
  uint64_t days = static_cast<uint64_t>(days_from_civil({t.wYear, t.wMonth, t.wDay}));
  // days is 64 bits wide, which carries the whole product in 64 bits. One day and one second make
  // 86,401,000 ms, or 864,010,000,000 ticks. The year limit in valid keeps the top bit of the
  // result clear, so FileTimeToSystemTime accepts it.
  uint64_t ms = ((days * 24 + t.wHour) * 60 + t.wMinute) * 60'000 + t.wSecond * 1'000ull + t.wMilliseconds;
  uint64_t ticks = ms * 10'000;
  lpFileTime->dwLowDateTime = static_cast<DWORD>(ticks);
  lpFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}
