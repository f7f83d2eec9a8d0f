#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kalder {

// The host's local time.
class SystemClock final : public Clock {
 public:
  ClockReading now() override;

 private:
  // The last reading and the second it was made for: readings within one second are broken
  // down into local time once.
  int64_t lastSecond_ = 0;
  ClockReading lastReading_;
  bool haveLast_ = false;
};

// The local time of an instant, rounded to the nearest second (a half second rounds up, carrying
// into the minute, hour and date).
ClockReading localReadingAt(int64_t seconds, int64_t nanoseconds);

}  // namespace kalder
