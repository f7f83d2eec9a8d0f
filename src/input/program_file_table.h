#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "input/name_index.h"

namespace kalder {

// One line of the all-files listing that names a program file. Both texts are empty while the
// slot is not in use.
struct ProgramFileSlot {
  std::string ListedName;  // up to 12 characters, upper case: name padded to 9, then extension
  std::string SizeColumn;  // characters 14 to 22 of the listing line, as listed
};

// Slot n belongs to line n of the listing; skipped lines leave their slot empty. The table has
// no fixed size: every line of a listing, however long, gets its slot.
struct ProgramFileTable {
  // Slot n, from 1. Taking a slot to change makes the table hold it and drops the index; a slot
  // the table does not hold yet reads as empty. Throws RunError 9 for n below 1.
  ProgramFileSlot& slot(int n);
  const ProgramFileSlot& slot(int n) const;

  // Back to a new table's state: every slot empty, no lines counted, no index.
  void clear();

  // Indexes the names of slots 1 to ListingLineCount, so that a lookup costs the same however
  // many slots are in use; the loader calls it once the table is complete. Until then, and
  // after a slot was taken to change or ListingLineCount changed, lookups search the slots.
  void buildIndex();

  std::vector<ProgramFileSlot> slots;  // slot n at n - 1
  // Lines read from the listing, skipped ones included.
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
const ProgramFileSlot* findProgramFile(const ProgramFileTable& table, std::string_view key);

}  // namespace kalder
