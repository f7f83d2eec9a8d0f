#include "output/entry_writer.h"

#include <string>
#include <string_view>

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

// A slot of blanks is a line too; only an empty slot is none. line is the writer's buffer.
void writeContinuation(TextFile& entryFile, const std::string& slot, std::string& line) {
  if (slot.empty()) return;
  line.assign(kContinuationStart);
  line.append(kContinuationGap, ' ');
  line.append(slot);
  line.append(kContinuationEnd);
  entryFile.writeLine(line);
}

}  // namespace

EntryWriter::EntryWriter(int width, bool reverseOrder, const AreaTable& areas, Reporting reporting,
                         TextFile& entryFile)
    : width_(width),
      reverseOrder_(reverseOrder),
      areas_(areas),
      reporting_(reporting),
      entryFile_(entryFile) {}

bool EntryWriter::writeEntry(const TicRecord& record, const DescriptionLines& lines) {
  // One reading per entry: an entry written after midnight carries the new date.
  const ClockReading reading = reporting_.clock.now();
  if (lastDate_.empty() || !(reading == lastReading_)) {
    lastReading_ = reading;
    lastDate_ = reading.shortDate();
  }
  const std::string& date = lastDate_;

  std::string areaCode = findAreaCode(areas_, record.AreaTag);
  const bool tagFound = !areaCode.empty();
  if (!tagFound) {
    reporting_.console.writeLine("The areatag '" + record.AreaTag +
                                 "' was not found in Tick.Cfg, code set to '...'");
    reporting_.log.writeLogLine("The areatag ' " + forTheLog(record.AreaTag) +
                                "' was not found in Tick.Cfg, code set to '...'");
    areaCode = kNotFoundCode;
  }

  if (reverseOrder_) {
    for (int k = 4; k >= 2; --k) writeContinuation(entryFile_, lines.slot(k), line_);
    writeFirstLine(record, date, lines.slot(1), areaCode);
  } else {
    writeFirstLine(record, date, lines.slot(1), areaCode);
    for (int k = 2; k <= 4; ++k) writeContinuation(entryFile_, lines.slot(k), line_);
  }
  return tagFound;
}

void EntryWriter::writeFirstLine(const TicRecord& record, std::string_view date,
                                 const std::string& description, std::string_view areaCode) {
  line_.assign(record.EntryName);
  line_.append(record.SizeColumn);
  line_.append("  ");
  line_.append(date);
  line_.append("  ");
  // Without a description the first line keeps its columns: blanks stand in for line 1.
  if (description.empty()) {
    line_.append(static_cast<size_t>(width_), ' ');
  } else {
    line_.append(description);
  }
  line_.append(areaCode);
  entryFile_.writeLine(line_);
}

}  // namespace kalder
