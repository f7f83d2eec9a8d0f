#pragma once

#include <string>

#include "input/inbound_lister.h"
#include "input/program_file_table.h"
#include "input/tic_record.h"
#include "platform/text_files.h"

namespace kalder {

// Told of each TIC file that yields an entry: its file line names a listed file.
class TicEntrySink {
 public:
  TicEntrySink() = default;
  TicEntrySink(const TicEntrySink&) = delete;
  TicEntrySink& operator=(const TicEntrySink&) = delete;
  virtual ~TicEntrySink() = default;

  // Called once the TIC file is read, before it is closed.
  virtual void takeEntry(const TicRecord& record) = 0;
};

// Has the last word on each TIC file once it is read, before its entry is written: with a
// hand-off directory, a TIC file whose name or whose file's name that directory still holds, or
// whose file is not the one it describes, waits, and a file goes with one TIC file only.
class TicFileCheck {
 public:
  TicFileCheck() = default;
  TicFileCheck(const TicFileCheck&) = delete;
  TicFileCheck& operator=(const TicFileCheck&) = delete;
  virtual ~TicFileCheck() = default;

  // Called with the record read (its noEntry and NamedFilePath set, and its sizeLine and
  // crcLine); may change noEntry to HandOffHolds, NotItsFile or FileTaken, with holdReason, and
  // sets ticHostName. Throws RunError where a file cannot be read.
  virtual void checkTicFile(TicRecord& record) = 0;
};

// Whether a hand-off holds the TIC file back: it waits in the inbound with its file (its name
// still in the hand-off directory, or its file not the one it describes).
bool waitsForHandOff(const TicRecord& record);

// Whether the TIC file can never yield an entry, whatever arrives later: it has no file line, or
// its file is there but no DOS listing can show it.
bool yieldsNoEntryEver(const TicRecord& record);

// Why the TIC file yields no entry, in the dry run's words: "no file line", "a name no DOS
// listing holds", "its file is too large for a DOS listing (N bytes; 999999999 at most)", "its
// file has not arrived".
std::string noEntryReason(const TicRecord& record);

// Reads the TIC files the TIC list names into a TicRecord, finding the announced file in the
// program-file table. It only reads: the sink wraps the description and writes the entry.
class TicReader {
 public:
  // inboundDirectory ends with a separator (or is a bare drive); TIC file names are put behind
  // it.
  // With a check, the Size and Crc lines of each TIC file are read too, and the check has its
  // say before the entry is written; check must outlive the reader.
  TicReader(TextFiles& files, std::string inboundDirectory, const ProgramFileTable& programs,
            TicEntrySink& sink, TicNames names = TicNames::TkOnly, TicFileCheck* check = nullptr);

  // One turn of the TIC loop: reads one line of the open TIC list (the caller has tested that it
  // is not at its end) and the TIC file it names into record, up to its checksum line or its
  // end, with the facts of its file (TicPath, NamedFilePath, noEntry ...). False when the line
  // names no TIC file. Throws RunError 53 for a missing TIC file, and
  // what the sink throws.
  bool takeTicListLine(TextFile& ticList, TicRecord& record);

 private:
  // Reads the TIC file at dosPath up to its checksum line.
  void readTicFile(const std::string& dosPath, TicRecord& record);
  // The file line in record.CurrentLine: builds EntryName and LookupKey and looks the file up.
  void takeFileLine(TicRecord& record);
  // Once the TIC file is read: the file it names in the inbound, and why it yields no entry.
  void findNamedFile(TicRecord& record);
  // For the check: the rest of the open TIC file, for the Size and Crc lines not yet met.
  // sizeSeen and crcSeen tell which of the two lines the reading proper met.
  void readSizeAndCrc(TextFile& tic, TicRecord& record, bool& sizeSeen, bool& crcSeen);

  TextFiles& files_;
  std::string inboundDirectory_;
  const ProgramFileTable& programs_;
  TicEntrySink& sink_;
  TicNames names_;
  TicFileCheck* check_;
  std::string ticPath_;   // the DOS path of the TIC file being read, its buffer reused
  std::string listLine_;  // the line of the TIC list being handled, its buffer reused
  std::string restLine_;  // a line read for the check after the reading proper
};

}  // namespace kalder
