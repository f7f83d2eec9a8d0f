#pragma once

#include <ctime>

namespace kalder::testing {

// A local time as the host's time_t, so that expected texts hold in any time zone.
inline std::time_t localTime(int year, int month, int day, int hour, int minute) {
  std::tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace kalder::testing
