/*
 * Checks that a reading is rounded to the nearest second and shown in the host's local time, and
 * that the system clock agrees with the C library's time. Each test sets its own zone first, since
 * the expected texts hold for one zone only, and the fixture restores the old one afterwards.
 */
#include "platform/system_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <tuple>

namespace kalder {
namespace {

// TZ sets the local time of a POSIX process; Windows takes its time zone from the system.
#ifndef _WIN32

// Sets TZ for one test and puts the previous value back.
class SystemClockTest : public ::testing::Test {
 protected:
  ~SystemClockTest() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void useZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  // Copied into a string while the fixture is built, before a test can call setenv, because the
  // pointer from getenv may not outlive a change of TZ.
  std::optional<std::string> saved_ =
      getenv("TZ") ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
};

std::string shown(const ClockReading& r) { return r.date() + " " + r.time(); }

TEST_F(SystemClockTest, RoundsToTheNearestSecondCarryingIntoTheDate) {
  useZone("UTC");
  struct Case {
    std::time_t seconds;
    long nanoseconds;
    const char* expected;
  } cases[] = {
      {0, 0, "01-01-1970 00:00:00"},
      {0, 499'999'999, "01-01-1970 00:00:00"},
      {0, 500'000'000, "01-01-1970 00:00:01"},
      {763722307, 0, "03-15-1994 09:05:07"},
      {763722307, 999'999'999, "03-15-1994 09:05:08"},
      {59, 500'000'000, "01-01-1970 00:01:00"},
      {3599, 750'000'000, "01-01-1970 01:00:00"},
      {86399, 500'000'000, "01-02-1970 00:00:00"},
      {1709164799, 600'000'000, "02-29-2024 00:00:00"},
      {1704067199, 500'000'000, "01-01-2024 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(shown(localReadingAt(c.seconds, c.nanoseconds)), c.expected);
  }
}

TEST_F(SystemClockTest, ShowsTheLocalTimeOfTheHost) {
  useZone("EST5");
  EXPECT_EQ(shown(localReadingAt(0, 0)), "12-31-1969 19:00:00");
  // 86399.5 s rounds to 86400, midnight of 01-02 in UTC, but five hours behind that it is still
  // 19:00 on 01-01.
  EXPECT_EQ(localReadingAt(86399, 500'000'000).shortDate(), "01-01-70");
}

TEST_F(SystemClockTest, NowIsTheCurrentTime) {
  useZone("UTC");
  auto key = [](const ClockReading& r) {
    return std::tie(r.year, r.month, r.day, r.hour, r.minute, r.second);
  };
  ClockReading before = localReadingAt(time(nullptr), 0);
  SystemClock clock;
  ClockReading reading = clock.now();
  // One second is added because now() may round up: 10.7 s reads as 11 while time() still says 10.
  ClockReading after = localReadingAt(time(nullptr) + 1, 0);
  EXPECT_LE(key(before), key(reading));
  EXPECT_LE(key(reading), key(after));
}

#endif

}  // namespace
}  // namespace kalder
