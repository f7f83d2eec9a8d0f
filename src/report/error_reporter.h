#pragma once

#include <string>
#include <vector>

#include "report/reporting.h"

namespace kalder {

// Which watched open is in progress, for the report of error 53: the settings file, the area
// file, or none (any other file, such as a TIC file or a listing).
enum class OpenPhase { None, SettingsFile, AreaFile };

// Explains a failed run on the screen and in the log. It only reports: ending the run is the
// caller's. It is the one component besides the run driver that catches RunError: a report line
// the log cannot take is skipped and the next one is still tried: the reporter catches the
// RunError of that write, so that a report never fails and the run ends all the same.
class ErrorReporter {
 public:
  explicit ErrorReporter(Reporting reporting);

  // The bell, then the report for the run-time error number (53 by openPhase), and last the line
  // explanation where it is not empty, on the screen and in the log. A report line the log
  // cannot take is skipped, so the report never fails.
  void reportRunError(int number, OpenPhase openPhase, const std::string& explanation = {});

  // The description-length report (no bell).
  void reportMissingWidth();

 private:
  // The screen lines, then the log lines.
  void writeReport(const std::vector<std::string>& screen, const std::vector<std::string>& log);

  Reporting reporting_;
};

}  // namespace kalder
