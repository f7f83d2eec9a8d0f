/*
 * Reads the host's clock with clock_gettime() and breaks an instant down into local calendar
 * fields with localtime_r().
 */
#include <time.h>

#include "platform/host/host_clock.h"

namespace kalder {

FileTime currentTime() {
  timespec instant{};
  clock_gettime(CLOCK_REALTIME, &instant);
  return {static_cast<int64_t>(instant.tv_sec), static_cast<int64_t>(instant.tv_nsec)};
}

bool localTimeAt(int64_t seconds, LocalTime& local) {
  const time_t instant = static_cast<time_t>(seconds);
  struct tm broken {};
  if (localtime_r(&instant, &broken) == nullptr) return false;
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  local.year = broken.tm_year + 1900;
  local.month = broken.tm_mon + 1;
  local.day = broken.tm_mday;
  local.hour = broken.tm_hour;
  local.minute = broken.tm_min;
  local.second = broken.tm_sec > 59 ? 59 : broken.tm_sec;
  return true;
}

}  // namespace kalder
