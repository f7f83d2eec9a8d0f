#pragma once

#include "input/area_table.h"
#include "platform/text_files.h"

namespace kalder {

// Reads the TIC processor's area file: each "AREA" line gives a tag, the second line after it
// ends in the area's 3-character code.
class AreaFileReader {
 public:
  // Reads the open file from its first line to its end into table, then closes it. Throws
  // RunError 62 when the file is empty, 9 for a tag beyond slot 300.
  void loadAreaTable(TextFile& file, AreaTable& table);

 private:
  bool awaitingCode_ = false;
  int linesSinceTag_ = 0;
};

}  // namespace kalder
