// DATE <-> calendar: VariantTimeToSystemTime, SystemTimeToVariantTime and
// the UDATE functions behind them.
#include "oleaut/calendar.h"

#include <cmath>

#include "base/api_entry.h"

namespace qm::oleaut {

namespace {
int64_t ole_origin() {
  static const int64_t day = qm::process::days_from_civil({1899, 12, 30});
  return day;
}
}  // namespace

// Counts from the first of the month and adds the day linearly, so only d may lie outside its
// range: (1900, 1, 1) gives 2 and (1900, 1, 0) gives 1.
long day_number(int y, int m, int d) {
  const int64_t first = qm::process::days_from_civil({y, static_cast<unsigned>(m), 1});
  return static_cast<long>(first + (d - 1) - ole_origin());
}

void calendar_date(long day, int &y, int &m, int &d) {
  const auto date = qm::process::civil_from_days(day + ole_origin());
  y = static_cast<int>(date.year);
  m = static_cast<int>(date.month);
  d = static_cast<int>(date.day);
}

}  // namespace qm::oleaut

using namespace qm::oleaut;

namespace {

// Adds the lengths of the months before m to d: 1 March 2024 gives 1 + 31 + 29 = 61.
int day_of_year(int y, int m, int d) {
  int n = d;
  for (int i = 1; i < m; ++i) n += days_in_month(y, i);
  return n;
}

// Brings every field of a broken-down time into range the way Automation
// does: fields are signed, years 0-29 mean 2000-2029 and 30-99 mean
// 1930-1999, overflowing seconds, minutes, hours, days and months carry.
HRESULT normalise(const SYSTEMTIME &st, int &y, int &mo, int &d, int &h, int &mi, int &s) {
  // The fields are unsigned WORDs; read through short, 0xFFFF is -1, which lets a caller count
  // backwards.
  y = short(st.wYear);
  mo = short(st.wMonth);
  d = short(st.wDay);
  h = short(st.wHour);
  mi = short(st.wMinute);
  s = short(st.wSecond);
  if (y > 9999 || y < -9999) return E_INVALIDARG;
  if (y >= 0 && y < 30) y += 2000;
  else if (y >= 30 && y < 100) y += 1900;
  // Division truncates towards zero, so negative remainders survive until the borrows further
  // down: -90 seconds become -1 minute and -30 seconds, then -2 minutes and 30 seconds.
  mi += s / 60;
  s %= 60;
  h += mi / 60;
  mi %= 60;
  d += h / 24;
  h %= 24;
  // Month 14 becomes February of the next year; 12 leaves remainder 0, which the branch below
  // turns back into December of the same year.
  y += mo / 12;
  mo %= 12;
  if (mo <= 0) {
    mo += 12;
    --y;
  }
  while (d > days_in_month(y, mo)) {
    d -= days_in_month(y, mo);
    if (++mo > 12) {
      mo = 1;
      ++y;
    }
  }
  while (d <= 0) {
    if (--mo < 1) {
      mo = 12;
      --y;
    }
    d += days_in_month(y, mo);
  }
  if (s < 0) {
    s += 60;
    --mi;
  }
  if (mi < 0) {
    mi += 60;
    --h;
  }
  // This borrow comes after the day loops, so d may leave here as 0; day_number takes that as the
  // last day of the month before.
  if (h < 0) {
    h += 24;
    --d;
  }
  if (y <= 0) y += 2000;
  return S_OK;
}

}  // namespace

QM_API HRESULT WINAPI VarUdateFromDate(DATE dateIn, ULONG dwFlags, UDATE *pudateOut) {
  qm::api_entry();
  (void)dwFlags;
  if (!pudateOut) return E_INVALIDARG;
  // Written as a negated range so that NaN fails as well; the extra day at each end admits times
  // on the first and last dates.
  if (!(dateIn > DATE_MIN - 1.0 && dateIn < DATE_MAX + 1.0)) return E_INVALIDARG;
  double whole = std::trunc(dateIn);
  long day = long(whole);
  // A hair added against truncation of values just under a second.
  double fraction = std::fabs(dateIn - whole) + 1e-11;
  if (fraction >= 1.0) fraction -= 1e-11;
  double seconds_exact = fraction * 86400.0;
  long seconds = long(std::floor(seconds_exact));
  if (seconds_exact - double(seconds) > 0.5) ++seconds;  // milliseconds round to the nearest second
  // Rounding can reach a full day: 23:59:59.7 becomes 00:00:00 of the next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  int y, m, d;
  calendar_date(day, y, m, d);
  SYSTEMTIME &st = pudateOut->st;
  st.wYear = WORD(y);
  st.wMonth = WORD(m);
  st.wDay = WORD(d);
  // The remainder is negative for days before -6: day -10 gives -4, and adding 7 makes it 3, a
  // Wednesday.
  long dow = (day + 6) % 7;  // day 0 was a Saturday
  st.wDayOfWeek = WORD(dow < 0 ? dow + 7 : dow);
  st.wHour = WORD(seconds / 3600);
  st.wMinute = WORD(seconds / 60 % 60);
  st.wSecond = WORD(seconds % 60);
  st.wMilliseconds = 0;
  pudateOut->wDayOfYear = USHORT(day_of_year(y, m, d));
  return S_OK;
}

QM_API HRESULT WINAPI VarDateFromUdateEx(UDATE *pudateIn, LCID lcid, ULONG dwFlags, DATE *pdateOut) {
  qm::api_entry();
  (void)lcid;
  if (!pudateIn || !pdateOut) return E_INVALIDARG;
  int y, mo, d, h, mi, s;
  if (FAILED(normalise(pudateIn->st, y, mo, d, h, mi, s))) return E_INVALIDARG;
  double date = 0.0;
  if (!(dwFlags & VAR_TIMEVALUEONLY)) date = double(day_number(y, mo, d));
  if ((dwFlags & VAR_TIMEVALUEONLY) || !(dwFlags & VAR_DATEVALUEONLY)) {
    // Before day 0 the time is subtracted, since VarUdateFromDate reads the fraction by its
    // magnitude: 28 December 1899, 18:00 is -2 - 0.75 = -2.75.
    double sign = date < 0.0 ? -1.0 : 1.0;
    date += h / 24.0 * sign;
    date += mi / 1440.0 * sign;
    date += s / 86400.0 * sign;
  }
  *pdateOut = date;
  return S_OK;
}

QM_API HRESULT WINAPI VarDateFromUdate(UDATE *pudateIn, ULONG dwFlags, DATE *pdateOut) {
  qm::api_entry();
  return VarDateFromUdateEx(pudateIn, LOCALE_USER_DEFAULT, dwFlags, pdateOut);
}

QM_API INT WINAPI VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
  qm::api_entry();
  if (!lpSystemTime) return FALSE;
  UDATE ud;
  if (FAILED(VarUdateFromDate(vtime, 0, &ud))) return FALSE;
  *lpSystemTime = ud.st;
  return TRUE;
}

QM_API INT WINAPI SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE *pvtime) {
  qm::api_entry();
  if (!lpSystemTime || !pvtime) return FALSE;
  // Stricter than normalise, which would carry these values; month 0 and 31 February still pass
  // and are carried there, month 0 to December of the year before.
  if (lpSystemTime->wMonth > 12 || lpSystemTime->wDay > 31 || short(lpSystemTime->wYear) < 0) return FALSE;
  UDATE ud{};
  ud.st = *lpSystemTime;
  return SUCCEEDED(VarDateFromUdate(&ud, 0, pvtime));
}
