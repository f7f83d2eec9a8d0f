#include "output/entry_writer.h"

#include <string>

namespace kalder {

namespace {

constexpr const char* kNotFoundCode = "...";
constexpr const char* kContinuationStart = " .";
constexpr const char* kContinuationEnd = "  .";
// The blanks between " ." and the description column, which starts in column 34.
constexpr size_t kContinuationGap = 31;

// A slot of blanks is a line too; only an empty slot is none.
void writeContinuation(TextFile& entryFile, const std::string& slot) {
  if (slot.empty()) return;
  entryFile.writeLine(kContinuationStart + std::string(kContinuationGap, ' ') + slot +
                      kContinuationEnd);
}

}  // namespace

EntryWriter::EntryWriter(const RunSettings& settings, const AreaTable& areas, Clock& clock,
                         Console& console, RunLog& log, TextFile& entryFile)
    : settings_(settings),
      areas_(areas),
      clock_(clock),
      console_(console),
      log_(log),
      entryFile_(entryFile) {}

std::string EntryWriter::findAreaCode(std::string_view tag) const {
  // AreaCount may pass 300; the slot beyond the table then throws 9 when the tag is not found
  // before it.
  for (int i = 1; i <= areas_.AreaCount; ++i) {
    const AreaSlot& slot = areas_.slot(i);
    // A slot whose code line never came holds no code to give.
    if (slot.codeTaken && slot.AreaTag == tag) return slot.AreaCode;
  }
  return {};
}

void EntryWriter::writeEntry(const TicRecord& record, const DescriptionLines& lines) {
  // One reading per entry: an entry written after midnight carries the new date.
  const std::string date = clock_.now().shortDate();

  std::string areaCode = findAreaCode(record.AreaTag);
  if (areaCode.empty()) {
    console_.writeLine("The areatag '" + record.AreaTag +
                       "' was not found in Tick.Cfg, code set to '...'");
    log_.writeLogLine("The areatag ' " + record.AreaTag +
                      "' was not found in Tick.Cfg, code set to '...'");
    areaCode = kNotFoundCode;
  }

  // Without a description the first line keeps its columns: blanks stand in for line 1.
  const std::string& first = lines.slot(1);
  const std::string description =
      first.empty() ? std::string(static_cast<size_t>(settings_.DescriptionWidth), ' ') : first;
  const std::string firstLine =
      record.EntryName + record.SizeColumn + "  " + date + "  " + description + areaCode;

  if (settings_.ReverseOrder) {
    for (int k = 4; k >= 2; --k) writeContinuation(entryFile_, lines.slot(k));
    entryFile_.writeLine(firstLine);
  } else {
    entryFile_.writeLine(firstLine);
    for (int k = 2; k <= 4; ++k) writeContinuation(entryFile_, lines.slot(k));
  }
}

}  // namespace kalder
