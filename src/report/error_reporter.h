#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "report/run_log.h"

namespace kalder {

// Which watched open is in progress, for the report of error 53: the settings file, the area
// file, or none (any other file, such as a TIC file or a listing).
enum class OpenPhase { None, SettingsFile, AreaFile };

// Explains a failed run on the screen and in the log. It only reports: ending the run is the
// caller's.
class ErrorReporter {
 public:
  ErrorReporter(Console& console, Clock& clock, RunLog& log);

  // The bell, then the report for the run-time error number (53 by openPhase). A report line
  // the log cannot take is skipped, so the report never fails.
  void reportRunError(int number, OpenPhase openPhase);

  // The description-length report (no bell).
  void reportMissingWidth();

 private:
  // The screen lines, then the log lines.
  void writeReport(const std::vector<std::string>& screen, const std::vector<std::string>& log);

  Console& console_;
  Clock& clock_;
  RunLog& log_;
};

}  // namespace kalder
