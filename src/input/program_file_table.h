#pragma once

#include <array>
#include <string>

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
  // Slot n, 1 to 300. Throws RunError 9 for any other n.
  ProgramFileSlot& slot(int n);
  const ProgramFileSlot& slot(int n) const;

  std::array<ProgramFileSlot, kProgramSlotCount> slots;
};

}  // namespace kalder
