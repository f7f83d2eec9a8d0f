#pragma once

#include <array>
#include <string>
#include <string_view>

#include "input/name_index.h"

namespace kalder {

inline constexpr int kAreaSlotCount = 300;

// One "AREA" line of the area file and its code.
struct AreaSlot {
  std::string AreaTag;                          // upper case, empty when the line held no blank
  std::string AreaCode = std::string(3, '\0');  // 3 characters once the code line came
  bool codeTaken = false;                       // the area's code line came
};

// Slots 1 to AreaCount in the order of the area file's "AREA" lines.
struct AreaTable {
  // Slot k, 1 to 300. Throws RunError 9 for any other k. Taking a slot to change drops the
  // index.
  AreaSlot& slot(int k);
  const AreaSlot& slot(int k) const;

  // Back to a new table's state: every slot empty, no areas counted, no index.
  void clear();

  // Indexes the tags of slots 1 to AreaCount that have a code, so that a lookup costs the same
  // however many areas there are; the reader calls it once the table is complete. Until then,
  // and after a slot was taken to change or AreaCount changed, lookups search the slots.
  void buildIndex();

  std::array<AreaSlot, kAreaSlotCount> slots;
  int AreaCount = 0;  // may pass 300 through "AREA" lines without a blank

 private:
  friend std::string findAreaCode(const AreaTable& table, std::string_view tag);

  NameIndex index_;        // each tag's lowest slot with a code
  int indexedCount_ = -1;  // the AreaCount the index was built for; -1: no index
};

// The code of the first slot, 1 to AreaCount, whose tag equals tag and whose code line came;
// empty when there is none. Throws RunError 9 when the search passes slot 300.
std::string findAreaCode(const AreaTable& table, std::string_view tag);

}  // namespace kalder
