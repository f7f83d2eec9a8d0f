#pragma once

#include <string>

#include "input/program_file_table.h"
#include "input/tic_record.h"
#include "output/description_lines.h"
#include "output/description_wrapper.h"
#include "output/entry_writer.h"
#include "platform/text_files.h"
#include "run/run_settings.h"

namespace kalder {

// Walks the TIC list: for every line naming a TIC file it reads that file into the record, has
// the wrapper cut its description and, when the announced file is listed, the writer write its
// entry.
class TicReader {
 public:
  TicReader(TextFiles& files, const RunSettings& settings, RunCounters& counters,
            const ProgramFileTable& programs, DescriptionWrapper& wrapper, EntryWriter& writer);

  // One turn of the TIC loop: reads one line of the open TIC list (the caller has tested that it
  // is not at its end) and handles the TIC file it names. Throws RunError 53 for a missing TIC
  // file, 62 for one that ends before its checksum line, 5 for an over-long file name.
  void takeTicListLine(TextFile& ticList);

  // Reads the TIC file at dosPath up to its checksum line and writes its entry.
  void readTicFile(const std::string& dosPath);

  // The area line in record().CurrentLine.
  void takeAreaLine();
  // The file line in record().CurrentLine: builds EntryName and LookupKey and looks the file up.
  void takeFileLine();

  TicRecord& record() { return record_; }
  DescriptionLines& lines() { return lines_; }

 private:
  TextFiles& files_;
  const RunSettings& settings_;
  RunCounters& counters_;
  const ProgramFileTable& programs_;
  DescriptionWrapper& wrapper_;
  EntryWriter& writer_;
  TicRecord record_;
  DescriptionLines lines_;
};

}  // namespace kalder
