#pragma once

#include <ctime>

#include "platform/clock.h"

namespace kalder {

// The host's local time.
class SystemClock final : public Clock {
 public:
  ClockReading now() override;
};

// The local time of an instant, rounded to the nearest second (a half second rounds up, carrying
// into the minute, hour and date).
ClockReading localReadingAt(std::time_t seconds, long nanoseconds);

}  // namespace kalder
