// The clock and the local time of Windows.

#include <windows.h>

#include <cstdint>

#include "platform/host/host_clock.h"
#include "platform/host/win32_file_system.h"

namespace kalder {

FileTime currentTime() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return fileTimeFromTicks((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

bool localTimeAt(int64_t seconds, LocalTime& local) {
  // FILETIME reaches from 1601 to the year 30828; SYSTEMTIME stops there too.
  uint64_t ticks = 0;
  if (!ticksOfFileTime({seconds, 0}, ticks)) return false;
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
