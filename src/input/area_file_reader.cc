#include "input/area_file_reader.h"

#include <string>

#include "input/text_in_place.h"
#include "platform/dos/dos_text.h"

namespace kalder {

void AreaFileReader::loadAreaTable(TextFile& file, AreaTable& table) {
  table.clear();
  awaitingCode_ = false;
  linesSinceTag_ = 0;
  // The first line is read without an end test, so an empty area file is error 62. One string
  // takes every line in turn.
  std::string line;
  do {
    file.readLineInto(line);
    line.resize(withoutTrailingBlanks(line).size());
    // Any spelling of "AREA" ends a pending wait for a code; only the capitals open a slot.
    if (equalIgnoringCase(left(line, 4), "AREA")) {
      awaitingCode_ = false;
      linesSinceTag_ = 0;
    }
    if (awaitingCode_) ++linesSinceTag_;
    if (linesSinceTag_ == 1) continue;
    if (linesSinceTag_ == 2) {
      AreaSlot& slot = table.slot(table.AreaCount);
      assignPadded(slot.AreaCode, right(line, 3), 3);
      slot.codeTaken = true;
      awaitingCode_ = false;
      linesSinceTag_ = 0;
      continue;
    }
    if (left(line, 4) != "AREA") continue;
    ++table.AreaCount;
    const size_t blank = line.rfind(' ');
    // A line without a blank only takes its place in the count; its slot is never touched.
    if (blank == std::string::npos) continue;
    std::string& tag = table.slot(table.AreaCount).AreaTag;
    tag.assign(line, blank + 1);
    upperCaseInPlace(tag);
    awaitingCode_ = true;
  } while (!file.atEnd());
  table.buildIndex();
  file.close();
}

}  // namespace kalder
