/*
 * Formats a clock reading as zero-padded text, the short date being cut from the long one by
 * position.
 */
#include "platform/clock.h"

#include <cstdio>

namespace kalder {

std::string ClockReading::date() const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

std::string ClockReading::time() const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

std::string ClockReading::shortDate() const {
  std::string full = date();
  // Skips the century at positions 6 and 7: "03-07-1998" gives "03-07-" and "98".
  return full.substr(0, 6) + full.substr(8, 2);
}

}  // namespace kalder
