#pragma once

#include <string>
#include <string_view>

#include "input/area_table.h"
#include "input/tic_record.h"
#include "output/description_lines.h"
#include "platform/text_files.h"
#include "report/reporting.h"

namespace kalder {

// The directory-entry work file in the current directory, delivered to the output directory at
// the end of a run.
inline constexpr const char* kEntryFilePath = ".\\FMS1.APP";

// Writes one directory entry into the entry work file: a first line with name, size, date,
// description line 1 and area code, and a continuation line for each further description line,
// in normal or reverse order.
class EntryWriter {
 public:
  // width is the description width (40 to 46); reverseOrder puts the continuation lines before
  // the first line. entryFile is open for output.
  EntryWriter(int width, bool reverseOrder, const AreaTable& areas, Reporting reporting,
              TextFile& entryFile);

  // Writes the entry of record and lines. A tag the area table lacks is reported on the screen
  // and in the log and gets the code "..."; the log's line has a blank after the opening quote,
  // as the log has always carried it, and control bytes of the tag shown as "?". Throws RunError 9
  // when the lookup passes slot 300, and the write errors of the entry file and the log. Says
  // whether the area table held the tag.
  bool writeEntry(const TicRecord& record, const DescriptionLines& lines);

 private:
  // The first line: name, size, date, description line 1 (or blanks) and area code.
  void writeFirstLine(const TicRecord& record, std::string_view date,
                      const std::string& description, std::string_view areaCode);

  int width_;
  bool reverseOrder_;
  const AreaTable& areas_;
  Reporting reporting_;
  TextFile& entryFile_;
  ClockReading lastReading_;  // the clock's last reading and its short date, made once for it
  std::string lastDate_;
  std::string line_;  // the line being written, its buffer reused for every line
};

}  // namespace kalder
