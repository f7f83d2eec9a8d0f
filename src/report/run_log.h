#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text_files.h"
#include "run/run_settings.h"

namespace kalder {

// The run log .\kalder.log, appended to by every run, and the end-of-run report.
class RunLog {
 public:
  RunLog(TextFiles& files, Console& console, Clock& clock);

  // Opens the log for appending and writes the run header: " ", " ", date + 4 blanks + time,
  // " ". Throws RunError when the log cannot be opened or written.
  void openLog();

  // Appends text and CR LF. Throws RunError (61 for a full disk, ...).
  void writeLogLine(std::string_view text);

  // The end report on the screen and its summary in the log: the success form when
  // TicFilesProcessed is 1 or more, else the failure form. `copied` says whether .\FMS1.APP
  // reached the output directory; without it the success form has no copied-to line.
  void writeRunSummary(const RunCounters& counters, const std::string& outputDirectory,
                       bool copied);

  bool isOpen() const { return log_ != nullptr; }
  // Closes the log. Throws RunError when the system reports a failure.
  void close();

 private:
  void writeSuccessForm(const RunCounters& counters, const std::string& outputDirectory,
                        bool copied);
  void writeFailureForm();

  TextFiles& files_;
  Console& console_;
  Clock& clock_;
  std::unique_ptr<TextFile> log_;
};

// A number as the screen and the log show it: a blank (a minus sign when negative), the digits,
// a blank. 7 gives " 7 ", -1 gives "-1 ".
std::string countForm(long value);

}  // namespace kalder
