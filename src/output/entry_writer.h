#pragma once

#include <string>
#include <string_view>

#include "input/area_table.h"
#include "input/tic_record.h"
#include "output/description_lines.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text_files.h"
#include "report/run_log.h"
#include "run/run_settings.h"

namespace kalder {

// Writes one directory entry into the entry work file: a first line with name, size, date,
// description line 1 and area code, and a continuation line for each further description line,
// in normal or reverse order.
class EntryWriter {
 public:
  EntryWriter(const RunSettings& settings, const AreaTable& areas, Clock& clock, Console& console,
              RunLog& log, TextFile& entryFile);

  // Writes the entry of record and lines. A tag the area table lacks is reported on the screen
  // and in the log and gets the code "...". Throws RunError 9 when the lookup passes slot 300,
  // and the write errors of the entry file and the log.
  void writeEntry(const TicRecord& record, const DescriptionLines& lines);

  // The code of the first slot, 1 to AreaCount, whose tag equals tag and whose code line came;
  // empty when there is none. Throws RunError 9 when the search passes slot 300.
  std::string findAreaCode(std::string_view tag) const;

 private:
  const RunSettings& settings_;
  const AreaTable& areas_;
  Clock& clock_;
  Console& console_;
  RunLog& log_;
  TextFile& entryFile_;
};

}  // namespace kalder
