#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalder {

// Why a TIC file yields no entry.
enum class NoEntry {
  None,            // it yields one
  NoFileLine,      // it has no file line
  UnlistableName,  // its file line names a file no DOS listing can hold
  TooLarge,        // its file is there but too large for a DOS listing
  NotArrived,      // its file is not in the inbound (yet)
  // With a hand-off directory, a TIC file that waits in the inbound (holdReason says why):
  HandOffHolds,  // the hand-off directory holds its name or its file's
  NotItsFile,    // the file there is another one than the TIC file describes (size or CRC-32)
  // With a hand-off directory, a TIC file whose file an earlier TIC file of the run took: it can
  // never yield an entry and is handed on alone.
  FileTaken,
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
  // Read only for a run with a hand-off directory: the values of the first Size and Crc lines
  // anywhere in the TIC file, where they hold a number.
  std::optional<uint64_t> sizeLine;
  std::optional<uint32_t> crcLine;
  // With a hand-off directory: the TIC file's host name, and for HandOffHolds, NotItsFile and
  // FileTaken the words of noEntryReason().
  std::string ticHostName;
  std::string holdReason;
  // The hold comes of a failure (a look or a read that failed), not of what the files are.
  bool holdFailed = false;
  // For FileTaken: the DOS path of the TIC file that took the file.
  std::string fileTakenBy;
};

}  // namespace kalder
