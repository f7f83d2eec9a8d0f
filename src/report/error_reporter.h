#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "report/run_log.h"

namespace kalder {

// Explains a failed run on the screen and in the log, then ends the run.
class ErrorReporter {
 public:
  // endRun closes every file and ends the run; it does not return.
  ErrorReporter(Console& console, Clock& clock, RunLog& log, std::function<void()> endRun);

  // The bell, then the report for the run-time error number (53 by openPhase), then endRun.
  // A report line that cannot be written is skipped.
  [[noreturn]] void reportRunError(int number, int openPhase);

  // The description-length report (no bell), then endRun.
  [[noreturn]] void reportMissingWidth();

 private:
  // The screen lines, then the log lines (a line the log cannot take is skipped), then endRun.
  [[noreturn]] void writeReport(const std::vector<std::string>& screen,
                                const std::vector<std::string>& log);

  Console& console_;
  Clock& clock_;
  RunLog& log_;
  std::function<void()> endRun_;
};

}  // namespace kalder
