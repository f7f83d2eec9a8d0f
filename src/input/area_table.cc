#include "input/area_table.h"

#include "platform/run_error.h"

namespace kalder {

AreaSlot& AreaTable::slot(int k) {
  if (k < 1 || k > kAreaSlotCount)
    throw RunError(dos_error::kSubscriptOutOfRange, "area table slot " + std::to_string(k));
  return slots[k - 1];
}

const AreaSlot& AreaTable::slot(int k) const { return const_cast<AreaTable*>(this)->slot(k); }

}  // namespace kalder
