// OLE Automation's day numbers on the layer's one calendar
// (process/calendar.h): day 0 is 30 December 1899; a negative DATE's
// fraction still counts forward from the start of its day (-1.25 is
// 29 December 1899, 06:00).
#pragma once
#include <windows.h>
#include <oleauto.h>

#include "process/calendar.h"

namespace qm::oleaut {

inline int days_in_month(int year, int month) {
  return static_cast<int>(qm::process::days_in_month(year, static_cast<unsigned>(month)));
}
// Day number of a calendar date (any day value: 0 is the day before the 1st).
long day_number(int year, int month, int day);
void calendar_date(long day, int &year, int &month, int &day_of_month);

}  // namespace qm::oleaut
