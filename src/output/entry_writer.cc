#include "output/entry_writer.h"

#include <string>

namespace kalder {

namespace {

constexpr const char* kNotFoundCode = "...";
constexpr const char* kContinuationStart = " .";
constexpr const char* kContinuationEnd = "  .";
// The blanks between " ." and the description column, which starts in column 34.
constexpr size_t kContinuationGap = 31;

// Text from a TIC file as the log carries it: a control byte (0 to 31, 127) is "?", so that
// showing the log cannot send a stranger's control sequences to the sysop's terminal.
std::string forTheLog(std::string_view remoteText) {
  std::string text(remoteText);
  for (char& c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return text;
}

// A slot of blanks is a line too; only an empty slot is none.
void writeContinuation(TextFile& entryFile, const std::string& slot) {
  if (slot.empty()) return;
  entryFile.writeLine(kContinuationStart + std::string(kContinuationGap, ' ') + slot +
                      kContinuationEnd);
}

}  // namespace

EntryWriter::EntryWriter(int width, bool reverseOrder, const AreaTable& areas, Reporting reporting,
                         TextFile& entryFile)
    : width_(width),
      reverseOrder_(reverseOrder),
      areas_(areas),
      reporting_(reporting),
      entryFile_(entryFile) {}

void EntryWriter::writeEntry(const TicRecord& record, const DescriptionLines& lines) {
  // One reading per entry: an entry written after midnight carries the new date.
  const ClockReading reading = reporting_.clock.now();
  if (lastDate_.empty() || !(reading == lastReading_)) {
    lastReading_ = reading;
    lastDate_ = reading.shortDate();
  }
  const std::string& date = lastDate_;

  std::string areaCode = findAreaCode(areas_, record.AreaTag);
  if (areaCode.empty()) {
    reporting_.console.writeLine("The areatag '" + record.AreaTag +
                                 "' was not found in Tick.Cfg, code set to '...'");
    reporting_.log.writeLogLine("The areatag ' " + forTheLog(record.AreaTag) +
                                "' was not found in Tick.Cfg, code set to '...'");
    areaCode = kNotFoundCode;
  }

  // Without a description the first line keeps its columns: blanks stand in for line 1.
  const std::string& first = lines.slot(1);
  const std::string description =
      first.empty() ? std::string(static_cast<size_t>(width_), ' ') : first;
  const std::string firstLine =
      record.EntryName + record.SizeColumn + "  " + date + "  " + description + areaCode;

  if (reverseOrder_) {
    for (int k = 4; k >= 2; --k) writeContinuation(entryFile_, lines.slot(k));
    entryFile_.writeLine(firstLine);
  } else {
    entryFile_.writeLine(firstLine);
    for (int k = 2; k <= 4; ++k) writeContinuation(entryFile_, lines.slot(k));
  }
}

}  // namespace kalder
