#include "platform/system_clock.h"

#include "platform/host/host_clock.h"

namespace kalder {

ClockReading SystemClock::now() {
  const FileTime instant = currentTime();
  const int64_t second = instant.seconds + (instant.nanoseconds >= 500'000'000 ? 1 : 0);
  if (!haveLast_ || second != lastSecond_) {
    lastReading_ = localReadingAt(instant.seconds, instant.nanoseconds);
    lastSecond_ = second;
    haveLast_ = true;
  }
  return lastReading_;
}

ClockReading localReadingAt(int64_t seconds, int64_t nanoseconds) {
  // Rounding the instant before it is broken down carries a half second into the minute, the
  // hour and the date alike.
  if (nanoseconds >= 500'000'000) ++seconds;
  LocalTime local;
  ClockReading reading;
  if (!localTimeAt(seconds, local)) return reading;
  reading.year = local.year;
  reading.month = local.month;
  reading.day = local.day;
  reading.hour = local.hour;
  reading.minute = local.minute;
  reading.second = local.second;
  return reading;
}

}  // namespace kalder
