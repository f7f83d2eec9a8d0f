#pragma once

#include <string>

namespace kalder {

// One reading of the clock, to the nearest second, local time.
struct ClockReading {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;

  // "mm-dd-yyyy"
  std::string date() const;
  // "hh:mm:ss", 24-hour clock
  std::string time() const;
  // "mm-dd-yy", the date of a directory entry
  std::string shortDate() const;

  bool operator==(const ClockReading&) const = default;
};

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  // The current local date and time, rounded to the nearest second.
  virtual ClockReading now() = 0;
};

}  // namespace kalder
