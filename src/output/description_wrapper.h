#pragma once

#include <string>
#include <string_view>

#include "input/tic_record.h"
#include "output/description_lines.h"
#include "run/run_settings.h"

namespace kalder {

// Cuts a TIC file's description into at most four lines of exactly DescriptionWidth characters,
// breaking after a blank found by searching back over a window of 20 (line 1), 30 (lines 2 and
// 3) or 40 (line 4) positions.
class DescriptionWrapper {
 public:
  DescriptionWrapper(const RunSettings& settings, RunCounters& counters);

  // Handles the description line in record.CurrentLine: adds 1 to TicFilesProcessed, sets
  // record.DescriptionText (the line from character 6 on), empties lines and writes slots 1 to 4
  // as far as the description needs them. Throws RunError 5 when DescriptionWidth is not 40 to
  // 46.
  void wrapDescription(TicRecord& record, DescriptionLines& lines);

 private:
  const RunSettings& settings_;
  RunCounters& counters_;
};

// line with its leading blanks, at most five, moved to its end; the length stays.
std::string moveLeadingBlanks(std::string_view line);

}  // namespace kalder
