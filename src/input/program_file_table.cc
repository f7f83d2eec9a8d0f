/*
 * Keeps program files by listing line number and finds one by its padded name. The slots are
 * filled first, then ListingLineCount is set and buildIndex called. findProgramFile uses the index
 * only while indexedCount_ equals that count, and otherwise scans the slots.
 */
#include "input/program_file_table.h"

#include <algorithm>

#include "platform/run_error.h"

namespace kalder {

namespace {

// Apart from the accessor, so that taking a slot in range builds no text and costs no more than
// its bounds test.
[[noreturn]] void throwNoSlot(int n) {
  throw RunError(dos_error::kSubscriptOutOfRange, "program-file table slot " + std::to_string(n));
}

}  // namespace

const ProgramFileSlot& ProgramFileTable::slot(int n) const {
  static const ProgramFileSlot kEmpty;
  if (n < 1) throwNoSlot(n);
  const auto at = static_cast<size_t>(n - 1);
  return at < slots.size() ? slots[at] : kEmpty;
}

ProgramFileSlot& ProgramFileTable::slot(int n) {
  indexedCount_ = -1;
  if (n < 1) throwNoSlot(n);
  const auto at = static_cast<size_t>(n - 1);
  // Growing may move the slots, which invalidates references and findProgramFile results obtained
  // earlier.
  if (at >= slots.size()) slots.resize(at + 1);
  return slots[at];
}

void ProgramFileTable::clear() {
  slots.clear();
  ListingLineCount = 0;
  OtherTicFileCount = 0;
  index_.clear();
  indexedCount_ = -1;
}

void ProgramFileTable::buildIndex() {
  index_.clear();
  const int last = std::min(ListingLineCount, static_cast<int>(slots.size()));
  index_.reserve(static_cast<size_t>(std::max(last, 0)));
  for (int k = 1; k <= last; ++k) {
    const std::string& name = slots[static_cast<size_t>(k - 1)].ListedName;
    if (!name.empty()) index_[name] = k;  // upwards, so the later slot stays
  }
  // Stores the full count rather than last, because findProgramFile compares it with
  // ListingLineCount.
  indexedCount_ = ListingLineCount;
}

const ProgramFileSlot* findProgramFile(const ProgramFileTable& table, std::string_view key) {
  if (table.indexedCount_ >= 0 && table.indexedCount_ == table.ListingLineCount) {
    const int k = key.empty() ? 0 : indexedSlot(table.index_, key);
    // The const table selects the const accessor, so a lookup keeps the index.
    return k == 0 ? nullptr : &table.slot(k);
  }
  for (int k = table.ListingLineCount; k > 0; --k) {
    const ProgramFileSlot& slot = table.slot(k);
    if (!slot.ListedName.empty() && slot.ListedName == key) return &slot;
  }
  return nullptr;
}

}  // namespace kalder
