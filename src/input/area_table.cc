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
  static const AreaSlot kEmpty;
  if (k < 1) throwNoSlot(k);
  const auto at = static_cast<size_t>(k - 1);
  return at < slots.size() ? slots[at] : kEmpty;
}

AreaSlot& AreaTable::slot(int k) {
  indexedCount_ = -1;
  if (k < 1) throwNoSlot(k);
  const auto at = static_cast<size_t>(k - 1);
  if (at >= slots.size()) slots.resize(at + 1);
  return slots[at];
}

void AreaTable::clear() {
  slots.clear();
  AreaCount = 0;
  index_.clear();
  indexedCount_ = -1;
}

void AreaTable::buildIndex() {
  index_.clear();
  const int last = std::min(AreaCount, static_cast<int>(slots.size()));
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
    return {};
  }
  for (int i = 1; i <= table.AreaCount; ++i) {
    const AreaSlot& slot = table.slot(i);
    // A slot whose code line never came holds no code to give.
    if (slot.codeTaken && slot.AreaTag == tag) return slot.AreaCode;
  }
  return {};
}

}  // namespace kalder
