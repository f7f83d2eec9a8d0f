#include "input/area_table.h"

#include <algorithm>

#include "platform/run_error.h"

namespace kalder {

namespace {

// Apart from the accessor, so that taking a slot in range builds no text and costs no more than
// its bounds test.
[[noreturn]] void throwNoSlot(int k) {
  throw RunError(dos_error::kSubscriptOutOfRange, "area table slot " + std::to_string(k));
}

}  // namespace

const AreaSlot& AreaTable::slot(int k) const {
  if (k < 1 || k > kAreaSlotCount) throwNoSlot(k);
  return slots[static_cast<size_t>(k - 1)];
}

AreaSlot& AreaTable::slot(int k) {
  indexedCount_ = -1;
  return const_cast<AreaSlot&>(static_cast<const AreaTable&>(*this).slot(k));
}

void AreaTable::clear() {
  // Slot by slot: a new table made to be assigned would first be zeroed byte by byte.
  for (AreaSlot& area : slots) area = AreaSlot{};
  AreaCount = 0;
  index_.clear();
  indexedCount_ = -1;
}

void AreaTable::buildIndex() {
  index_.clear();
  const int last = std::min(AreaCount, kAreaSlotCount);
  index_.reserve(static_cast<size_t>(std::max(last, 0)));
  for (int k = 1; k <= last; ++k) {
    const AreaSlot& area = slots[static_cast<size_t>(k - 1)];
    // A tag indexed already keeps its slot.
    if (area.codeTaken) index_.try_emplace(area.AreaTag, k);
  }
  indexedCount_ = AreaCount;
}

std::string findAreaCode(const AreaTable& table, std::string_view tag) {
  if (table.indexedCount_ >= 0 && table.indexedCount_ == table.AreaCount) {
    if (const int k = indexedSlot(table.index_, tag)) return table.slot(k).AreaCode;
    // The search would go on past slot 300 and fail there.
    if (table.AreaCount > kAreaSlotCount) table.slot(kAreaSlotCount + 1);
    return {};
  }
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
