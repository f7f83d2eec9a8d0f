#pragma once

#include <cstdint>
#include <string>

namespace kalder {

// Why a TIC file yields no entry.
enum class NoEntry {
  None,            // it yields one
  NoFileLine,      // it has no file line
  UnlistableName,  // its file line names a file no DOS listing can hold
  TooLarge,        // its file is there but too large for a DOS listing
  NotArrived,      // its file is not in the inbound (yet)
};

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
  std::string TicPath;              // the DOS path of the TIC file
  // The DOS path of the file the TIC file names, in the inbound: the listed file of an entry, else
  // the file line's name; empty when it names none there (no file line, a path).
  std::string NamedFilePath;
  NoEntry noEntry = NoEntry::None;
  bool namedFileThere = false;  // for no entry: NamedFilePath names a regular file
  uint64_t namedFileSize = 0;   // its size, when it is there
};

}  // namespace kalder
