#pragma once

#include <cstdint>

#include "platform/host/file_system.h"

namespace kalder {

// The host's clock and its local time: the one unit of each host that reads them.

// A date and time of the local clock, to the second.
struct LocalTime {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;  // 0 to 59; a leap second shows as 59
};

// The current instant.
FileTime currentTime();

// The local time at an instant (seconds since 1970-01-01 00:00 UTC), with the daylight saving of
// its own day; false where the host cannot break it down.
bool localTimeAt(int64_t seconds, LocalTime& local);

}  // namespace kalder
