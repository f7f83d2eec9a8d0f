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

// What a line of the settings file was taken as.
enum class SettingsLineUse {
  Comment,           // starts with ";"
  Title,             // kept line 1, not used
  InboundDirectory,  // kept line 2
  AreaFile,          // kept line 3
  OutputDirectory,   // kept line 4
  ReverseOption,     // kept line 5 starting with "REV": reverse order when it is "REVERSE"
  NoOption,          // kept line 5 that is neither: the DL option comes on line 6
  WidthOption,       // the DL option, on kept line 5 or 6, good or bad
  EndLine,           // a kept line starting with "END": the reading ends there
  Ignored,           // a line after the last kept one
};

// The kept line that holds REVERSE or the DL option; the DL option follows REVERSE on the next.
inline constexpr int kOptionLine = 5;

// The DL options that set a width, in words: "DL40 to DL46".
std::string widthOptionRange();

// Whether a line of that use holds a path: the inbound directory, the area file, the output
// directory.
inline bool isPathLine(SettingsLineUse use) {
  return use == SettingsLineUse::InboundDirectory || use == SettingsLineUse::AreaFile ||
         use == SettingsLineUse::OutputDirectory;
}

// A settings line as the reader took it.
struct SettingsLine {
  int number = 0;    // counts the file's lines from 1
  std::string text;  // the line as read
  int kept = 0;      // its number among the kept lines; 0 for a comment or an ignored line
  SettingsLineUse use = SettingsLineUse::Ignored;
  int width = 0;         // for WidthOption: the description width taken, 0 for a bad option
  bool reverse = false;  // for ReverseOption: the reverse order was taken
};

// Told of every settings line the reader reads, in order.
class SettingsLineSink {
 public:
  SettingsLineSink() = default;
  SettingsLineSink(const SettingsLineSink&) = delete;
  SettingsLineSink& operator=(const SettingsLineSink&) = delete;
  virtual ~SettingsLineSink() = default;

  virtual void settingsLineRead(const SettingsLine& line) = 0;
};

// Reads .\kalder.cfg: comment lines start with ";", the other lines are kept and their number is
// their meaning (2 inbound directory, 3 area file, 4 output directory, 5 REVERSE or the DL
// option, 6 the DL option), and a kept line starting with "END" ends the reading.
class ConfigReader {
 public:
  // sink, when given, is told of each line read.
  explicit ConfigReader(SettingsLineSink* sink = nullptr) : sink_(sink) {}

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
  // What kept line `kept` was taken as.
  SettingsLineUse useOfKeptLine(int kept) const;

  SettingsLineSink* sink_;

  std::array<std::string, 7> settingsLines_;  // slots 1 to 6
  int keptLineCount_ = 0;
  bool dlOptionSeen_ = false;
  bool badWidth_ = false;
};

}  // namespace kalder
