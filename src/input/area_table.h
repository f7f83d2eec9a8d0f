#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "input/name_index.h"

namespace kalder {

// One "AREA" line of the area file and its code.
struct AreaSlot {
  std::string AreaTag;                          // upper case, empty when the line held no blank
  std::string AreaCode = std::string(3, '\0');  // 3 characters once the code line came
  bool codeTaken = false;                       // the area's code line came
};

// Slots 1 to AreaCount in the order of the area file's "AREA" lines. The table has no fixed size:
// every "AREA" line, however many, gets its slot.
struct AreaTable {
  // Slot k, from 1. Taking a slot to change makes the table hold it and drops the index; a slot
  // the table does not hold yet reads as empty. Throws RunError 9 for k below 1.
  AreaSlot& slot(int k);
  const AreaSlot& slot(int k) const;

  // Back to a new table's state: every slot empty, no areas counted, no index.
  void clear();

  // Indexes the tags of slots 1 to AreaCount that have a code, so that a lookup costs the same
  // however many areas there are; the reader calls it once the table is complete. Until then,
  // and after a slot was taken to change or AreaCount changed, lookups search the slots.
  void buildIndex();

  std::vector<AreaSlot> slots;  // slot k at k - 1
  int AreaCount = 0;

 private:
  friend std::string findAreaCode(const AreaTable& table, std::string_view tag);

  NameIndex index_;        // each tag's lowest slot with a code
  int indexedCount_ = -1;  // the AreaCount the index was built for; -1: no index
};

// The code of the first slot, 1 to AreaCount, whose tag equals tag and whose code line came;
// empty when there is none.
std::string findAreaCode(const AreaTable& table, std::string_view tag);

}  // namespace kalder
