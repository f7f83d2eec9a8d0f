#pragma once

#include <array>
#include <string>
#include <string_view>

#include "input/name_index.h"

namespace kalder {

inline constexpr int kProgramSlotCount = 300;

// One line of the all-files listing that names a program file. Both texts are empty while the
// slot is not in use.
struct ProgramFileSlot {
  std::string ListedName;  // up to 12 characters, upper case: name padded to 9, then extension
  std::string SizeColumn;  // characters 14 to 22 of the listing line, as listed
};

// Slot n belongs to line n of the listing; skipped lines leave their slot empty.
struct ProgramFileTable {
  // Slot n, 1 to 300. Throws RunError 9 for any other n. Taking a slot to change drops the
  // index.
  ProgramFileSlot& slot(int n);
  const ProgramFileSlot& slot(int n) const;

  // Back to a new table's state: every slot empty, no lines counted, no index.
  void clear();

  // Indexes the names of slots 1 to ListingLineCount, so that a lookup costs the same however
  // many slots are in use; the loader calls it once the table is complete. Until then, and
  // after a slot was taken to change or ListingLineCount changed, lookups search the slots.
  void buildIndex();

  std::array<ProgramFileSlot, kProgramSlotCount> slots;
  // Lines read from the listing, skipped ones included; may pass 300 through skipped lines.
  int ListingLineCount = 0;
  // Lines naming a *.TIC file whose name does not begin with TK, while only TK*.TIC files are
  // TIC files: the TIC files that --all-tic would read. They are kept as program files.
  int OtherTicFileCount = 0;

 private:
  friend const ProgramFileSlot* findProgramFile(const ProgramFileTable& table,
                                                std::string_view key);

  NameIndex index_;        // each name's highest slot
  int indexedCount_ = -1;  // the ListingLineCount the index was built for; -1: no index
};

// The slot whose ListedName equals key, searched from slot ListingLineCount down to slot 1, so
// the later of two equal names wins; nullptr when none does (an empty slot never matches).
// Throws RunError 9 when ListingLineCount is beyond the table.
const ProgramFileSlot* findProgramFile(const ProgramFileTable& table, std::string_view key);

}  // namespace kalder
