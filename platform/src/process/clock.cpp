// The system clock, the tick count and the performance counter.
#include <windows.h>

#include <time.h>

#include "base/api_entry.h"
#include "process/calendar.h"

using namespace qm::process;

namespace {

// Each export reads one POSIX clock through read_clock and rescales its seconds and nanoseconds to
// the unit Windows callers expect. Wall-clock calls go through store_filetime, and GetSystemTime
// then splits that FILETIME into calendar fields. The tick counts use the boot clock, the
// performance counter the monotonic clock. Nothing is kept between calls.
timespec read_clock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return ts;
}

void store_filetime(LPFILETIME out, const timespec &ts) {
  // The offset is added in whole seconds before scaling to 100 ns ticks, so the UNIX epoch itself
  // becomes 116'444'736'000'000'000. Nanoseconds round down: 1'234'567 ns adds 12'345 ticks.
  uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + unix_epoch_in_filetime_seconds) * filetime_ticks_per_second +
                   static_cast<uint64_t>(ts.tv_nsec) / 100;
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Windows' tick count includes time spent suspended, as CLOCK_BOOTTIME does.
ULONGLONG milliseconds_since_boot() {
  timespec ts = read_clock(CLOCK_BOOTTIME);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec) / 1'000'000;
}

// Counts per second, one per 100 ns. QueryPerformanceCounter divides tv_nsec by 100 to match, so
// the two must change together.
constexpr LONGLONG performance_frequency = 10'000'000;

}  // namespace

QM_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  qm::api_entry();
  if (lpSystemTimeAsFileTime) store_filetime(lpSystemTimeAsFileTime, read_clock(CLOCK_REALTIME));
}

QM_API void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  qm::api_entry();
  if (lpSystemTimeAsFileTime) store_filetime(lpSystemTimeAsFileTime, read_clock(CLOCK_REALTIME));
}

QM_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  qm::api_entry();
  if (!lpSystemTime) return;
  FILETIME now;
  store_filetime(&now, read_clock(CLOCK_REALTIME));
  FileTimeToSystemTime(&now, lpSystemTime);
}

QM_API DWORD WINAPI GetTickCount(void) {
  qm::api_entry();
  // The cast keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
  return static_cast<DWORD>(milliseconds_since_boot());
}

QM_API ULONGLONG WINAPI GetTickCount64(void) {
  qm::api_entry();
  return milliseconds_since_boot();
}

QM_API BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount) {
  qm::api_entry();
  if (!lpPerformanceCount) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  timespec ts = read_clock(CLOCK_MONOTONIC);
  // For example, 5 s and 250 ns give 50'000'002 counts.
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * performance_frequency + ts.tv_nsec / 100;
  return TRUE;
}

QM_API BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency) {
  qm::api_entry();
  if (!lpFrequency) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  lpFrequency->QuadPart = performance_frequency;
  return TRUE;
}
