#include "input/program_file_table.h"

#include "platform/run_error.h"

namespace kalder {

const ProgramFileSlot& ProgramFileTable::slot(int n) const {
  if (n < 1 || n > kProgramSlotCount)
    throw RunError(dos_error::kSubscriptOutOfRange, "program-file table slot " + std::to_string(n));
  return slots[static_cast<size_t>(n - 1)];
}

ProgramFileSlot& ProgramFileTable::slot(int n) {
  return const_cast<ProgramFileSlot&>(static_cast<const ProgramFileTable&>(*this).slot(n));
}

const ProgramFileSlot* findProgramFile(const ProgramFileTable& table, std::string_view key) {
  for (int k = table.ListingLineCount; k > 0; --k) {
    const ProgramFileSlot& slot = table.slot(k);
    if (!slot.ListedName.empty() && slot.ListedName == key) return &slot;
  }
  return nullptr;
}

}  // namespace kalder
