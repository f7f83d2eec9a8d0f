#pragma once

#include <string>

namespace kalder {

// The TIC file being read; one record reused for every TIC file of the run.
struct TicRecord {
  std::string AreaTag;              // upper case; cleared for each TIC file
  std::string FileName;             // upper case, no trailing blanks; cleared for each TIC file
  std::string EntryName;            // 12 characters, dotted form, for the entry
  std::string LookupKey;            // 12 characters, listing shape
  std::string SizeColumn;           // from the program-file slot found
  std::string DescriptionText;      // the description lines from character 6 on, joined
  std::string CurrentLine;          // the TIC line being handled; cleared for each TIC file
  bool ProgramFileMissing = false;  // the last file line's file is not listed
  bool fileLineSeen = false;        // the TIC file had a file line
  int descriptionLines = 0;         // description lines handed on from this TIC file
};

}  // namespace kalder
