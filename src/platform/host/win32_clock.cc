// The clock and the local time of Windows.

#include <windows.h>

#include <cstdint>

#include "platform/host/host_clock.h"

namespace kalder {

namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01 00:00 UTC.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksBefore1970 = 116444736000000000;

}  // namespace

FileTime currentTime() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  const int64_t since1970 = ticks - kTicksBefore1970;
  int64_t seconds = since1970 / kTicksPerSecond;
  int64_t rest = since1970 % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  return {seconds, rest * 100};
}

bool localTimeAt(int64_t seconds, LocalTime& local) {
  // FILETIME reaches from 1601 to the year 30828; SYSTEMTIME stops there too.
  constexpr int64_t kFirst = -kTicksBefore1970 / kTicksPerSecond;
  constexpr int64_t kLast = (INT64_MAX - kTicksBefore1970) / kTicksPerSecond - 1;
  if (seconds < kFirst || seconds > kLast) return false;
  const uint64_t ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + kTicksBefore1970);
  FILETIME instant;
  instant.dwLowDateTime = static_cast<DWORD>(ticks);
  instant.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&instant, &utc)) return false;
  // The zone's rules for the instant's own year, so a date keeps the daylight saving of its
  // season under that year's rules (FileTimeToLocalFileTime would take today's offset); the
  // zone's current rules where the system keeps no yearly ones.
  SYSTEMTIME there;
  TIME_ZONE_INFORMATION zone;
  if (!GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) ||
      !SystemTimeToTzSpecificLocalTime(&zone, &utc, &there)) {
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &there)) return false;
  }
  local.year = there.wYear;
  local.month = there.wMonth;
  local.day = there.wDay;
  local.hour = there.wHour;
  local.minute = there.wMinute;
  local.second = there.wSecond > 59 ? 59 : there.wSecond;
  return true;
}

}  // namespace kalder
