#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/text_files.h"
#include "report/error_reporter.h"
#include "run/run_settings.h"

namespace kalder {

// Reads .\kalder.cfg: comment lines start with ";", the other lines are kept and their number is
// their meaning (2 inbound directory, 3 area file, 4 output directory, 5 REVERSE or the DL
// option, 6 the DL option), and a kept line starting with "END" ends the reading.
class ConfigReader {
 public:
  ConfigReader(TextFiles& files, ErrorReporter& reporter, int& openPhase);

  // Fills settings. Ends the run with the description-length report when the DL option is not
  // DL40 to DL46 or no DL option was examined. Throws RunError 53 (openPhase 1) when the file
  // cannot be found, 62 when it is empty; openPhase is 1 only while the file is being opened.
  void readSettings(RunSettings& settings);

  // Kept line 5 starts with "REV": ReverseOrder when it is "REVERSE" exactly.
  void applyReverseOption(RunSettings& settings);
  // The DL option on kept line 5 or 6 selects DescriptionWidth.
  void applyDlOption(RunSettings& settings);

 private:
  // Stores the kept line just read in the field its number names. False for an end line.
  bool takeKeptLine(RunSettings& settings);
  // Closes the settings file when it is open. Throws RunError when the system reports a failure.
  void closeSettingsFile();

  TextFiles& files_;
  ErrorReporter& reporter_;
  int& openPhase_;
  std::array<std::string, 7> settingsLines_;  // slots 1 to 6
  int keptLineCount_ = 0;
  bool dlOptionSeen_ = false;
  std::unique_ptr<TextFile> settingsFile_;  // open only while readSettings reads
};

}  // namespace kalder
