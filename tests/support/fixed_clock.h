#pragma once

#include "platform/clock.h"

namespace kalder::testing {

// Always the same reading, until a test sets another one.
class FixedClock final : public Clock {
 public:
  FixedClock() { reading = {1994, 3, 15, 9, 5, 7}; }
  explicit FixedClock(ClockReading r) : reading(r) {}

  ClockReading now() override {
    ++readings;
    return reading;
  }

  ClockReading reading;
  int readings = 0;
};

}  // namespace kalder::testing
