#include "platform/system_clock.h"

namespace kalder {

ClockReading SystemClock::now() {
  timespec instant{};
  clock_gettime(CLOCK_REALTIME, &instant);
  const std::time_t second = instant.tv_sec + (instant.tv_nsec >= 500'000'000 ? 1 : 0);
  if (!haveLast_ || second != lastSecond_) {
    lastReading_ = localReadingAt(instant.tv_sec, instant.tv_nsec);
    lastSecond_ = second;
    haveLast_ = true;
  }
  return lastReading_;
}

ClockReading localReadingAt(std::time_t seconds, long nanoseconds) {
  // Rounding the instant before it is broken down carries a half second into the minute, the
  // hour and the date alike.
  if (nanoseconds >= 500'000'000) ++seconds;
  std::tm local{};
  ClockReading reading;
  if (localtime_r(&seconds, &local) == nullptr) return reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  // A leap second (60) shows as the last second of its minute.
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return reading;
}

}  // namespace kalder
