#include "input/area_table.h"

#include "platform/run_error.h"

namespace kalder {

const AreaSlot& AreaTable::slot(int k) const {
  if (k < 1 || k > kAreaSlotCount)
    throw RunError(dos_error::kSubscriptOutOfRange, "area table slot " + std::to_string(k));
  return slots[static_cast<size_t>(k - 1)];
}

AreaSlot& AreaTable::slot(int k) {
  return const_cast<AreaSlot&>(static_cast<const AreaTable&>(*this).slot(k));
}

std::string findAreaCode(const AreaTable& table, std::string_view tag) {
  // AreaCount may pass 300; the slot beyond the table then throws 9 when the tag is not found
  // before it.
  for (int i = 1; i <= table.AreaCount; ++i) {
    const AreaSlot& slot = table.slot(i);
    // A slot whose code line never came holds no code to give.
    if (slot.codeTaken && slot.AreaTag == tag) return slot.AreaCode;
  }
  return {};
}

}  // namespace kalder
