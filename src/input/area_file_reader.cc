#include "input/area_file_reader.h"

#include <string>

#include "platform/dos/dos_text.h"

namespace kalder {

void AreaFileReader::loadAreaTable(TextFile& file, AreaTable& table) {
  table = AreaTable{};
  awaitingCode_ = false;
  linesSinceTag_ = 0;
  // The first line is read without an end test, so an empty area file is error 62.
  do {
    const std::string line = trimTrailingBlanks(file.readLine());
    // Any spelling of "AREA" ends a pending wait for a code; only the capitals open a slot.
    if (upperCase(left(line, 4)) == "AREA") {
      awaitingCode_ = false;
      linesSinceTag_ = 0;
    }
    if (awaitingCode_) ++linesSinceTag_;
    if (linesSinceTag_ == 1) continue;
    if (linesSinceTag_ == 2) {
      AreaSlot& slot = table.slot(table.AreaCount);
      slot.AreaCode = padRight(right(line, 3), 3);
      slot.codeTaken = true;
      awaitingCode_ = false;
      linesSinceTag_ = 0;
      continue;
    }
    if (left(line, 4) != "AREA") continue;
    ++table.AreaCount;
    const std::string upper = upperCase(line);
    const size_t blank = upper.rfind(' ');
    // A line without a blank only takes its place in the count; its slot is never touched.
    if (blank == std::string::npos) continue;
    table.slot(table.AreaCount).AreaTag = upper.substr(blank + 1);
    awaitingCode_ = true;
  } while (!file.atEnd());
  table.buildIndex();
  file.close();
}

}  // namespace kalder
