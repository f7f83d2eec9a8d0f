#include "input/program_file_table.h"

#include "platform/run_error.h"

namespace kalder {

ProgramFileSlot& ProgramFileTable::slot(int n) {
  if (n < 1 || n > kProgramSlotCount)
    throw RunError(dos_error::kSubscriptOutOfRange, "program-file table slot " + std::to_string(n));
  return slots[n - 1];
}

const ProgramFileSlot& ProgramFileTable::slot(int n) const {
  return const_cast<ProgramFileTable*>(this)->slot(n);
}

}  // namespace kalder
