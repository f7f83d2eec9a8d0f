#pragma once

#include <array>
#include <string>

#include "platform/text_files.h"
#include "run/run_settings.h"

namespace kalder {

// The settings file, in the current directory.
inline constexpr const char* kSettingsPath = ".\\kalder.cfg";

// How the reading of the settings ended.
enum class SettingsOutcome {
  Read,            // the file ended, or an end line came
  BadWidthOption,  // a DL option that is not DL40 to DL46 stopped the reading
};

// Reads .\kalder.cfg: comment lines start with ";", the other lines are kept and their number is
// their meaning (2 inbound directory, 3 area file, 4 output directory, 5 REVERSE or the DL
// option, 6 the DL option), and a kept line starting with "END" ends the reading.
class ConfigReader {
 public:
  // Fills settings from the open settings file; the caller closes it. DescriptionWidth stays 0
  // when the DL option is bad or none was examined: the run cannot go on. Throws RunError 62
  // when the file is empty, and the read errors of the file.
  SettingsOutcome readSettings(TextFile& file, RunSettings& settings);

 private:
  // Stores the kept line just read in the field its number names. False when the reading ends
  // there: an end line, or a bad DL option (badWidth_ then set).
  bool takeKeptLine(RunSettings& settings);
  // Kept line 5 starts with "REV": ReverseOrder when it is "REVERSE" exactly.
  void applyReverseOption(RunSettings& settings);
  // The DL option on kept line 5 or 6 selects DescriptionWidth. False for a bad one.
  bool applyDlOption(RunSettings& settings);

  std::array<std::string, 7> settingsLines_;  // slots 1 to 6
  int keptLineCount_ = 0;
  bool dlOptionSeen_ = false;
  bool badWidth_ = false;
};

}  // namespace kalder
