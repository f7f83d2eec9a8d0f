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
  TicReader(TextFiles& files, std::string inboundDirectory, const ProgramFileTable& programs,
            TicEntrySink& sink, TicNames names = TicNames::TkOnly);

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

  TextFiles& files_;
  std::string inboundDirectory_;
  const ProgramFileTable& programs_;
  TicEntrySink& sink_;
  TicNames names_;
  std::string ticPath_;   // the DOS path of the TIC file being read, its buffer reused
  std::string listLine_;  // the line of the TIC list being handled, its buffer reused
};

}  // namespace kalder
