#pragma once

#include <string_view>

#include "report/reporting.h"

namespace kalder {

// The counts of a run that the end report gives; all start at 0. Only the run's TIC loop
// changes them.
struct RunCounters {
  int TicFilesAvailable = 0;  // TIC list lines naming a TIC file
  int TicFilesProcessed = 0;  // TIC files that yielded an entry
};

// The end-of-run report on the screen and its summary in the log.
class EndReport {
 public:
  explicit EndReport(Reporting reporting);

  // The success form when an entry was written (TicFilesProcessed 1 or more), else the failure
  // form. `copied` says
  // whether the entry work file entryFilePath reached outputDirectory; without it the success
  // form has no copied-to line. Throws the write errors of the log.
  void writeRunSummary(const RunCounters& counters, std::string_view entryFilePath,
                       std::string_view outputDirectory, bool copied);

 private:
  void writeSuccessForm(const RunCounters& counters, std::string_view entryFilePath,
                        std::string_view outputDirectory, bool copied);
  void writeFailureForm();

  Reporting reporting_;
};

}  // namespace kalder
