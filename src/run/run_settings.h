#pragma once

#include <string>

namespace kalder {

// What kalder.cfg says, for the whole run. Filled once by ConfigReader, then only read.
struct RunSettings {
  std::string InboundDirectory;  // put in front of file names: ends with "\" (or is a bare drive)
  std::string AreaFilePath;      // opened as written
  std::string OutputDirectory;   // a "\" and a file name are appended to it
  bool ReverseOrder = false;     // continuation lines of an entry before its first line
  int DescriptionWidth = 0;      // 40 to 46; 0 while no DL option gave one
};

// The counts of a run; all start at 0.
struct RunCounters {
  int TicFilesAvailable = 0;  // TIC list lines naming a TIC file
  int TicFilesProcessed = 0;  // description lines handled
  int ListingLineCount = 0;   // lines of the all-files listing, skipped ones included
};

// Which watched open is in progress, for the report of error 53.
inline constexpr int kOpenPhaseNone = 0;
inline constexpr int kOpenPhaseSettings = 1;
inline constexpr int kOpenPhaseAreaFile = 2;

// The work files, all in the current directory.
inline constexpr const char* kSettingsPath = ".\\kalder.cfg";
inline constexpr const char* kTicListPath = ".\\ticlist.txt";
inline constexpr const char* kProgramListPath = ".\\ticpglst.txt";
inline constexpr const char* kEntryFilePath = ".\\FMS1.APP";
inline constexpr const char* kLogPath = ".\\kalder.log";

}  // namespace kalder
