#include "input/tic_reader.h"

#include <memory>
#include <string_view>

#include "input/inbound_lister.h"
#include "platform/dos_text.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

// A TIC line's keyword is its first word. TIC processors write keywords in any case ("CRC",
// "Crc"), so they are compared upper-cased; "Areadesc" or "Destination" are other keywords.
std::string keywordOf(std::string_view line) { return upperCase(line.substr(0, line.find(' '))); }

}  // namespace

TicReader::TicReader(TextFiles& files, const RunSettings& settings, RunCounters& counters,
                     const ProgramFileTable& programs, DescriptionWrapper& wrapper,
                     EntryWriter& writer)
    : files_(files),
      settings_(settings),
      counters_(counters),
      programs_(programs),
      wrapper_(wrapper),
      writer_(writer) {}

void TicReader::takeTicListLine(TextFile& ticList) {
  // Cleared on every turn, also for a list line that names no TIC file.
  record_.AreaTag.clear();
  record_.FileName.clear();
  record_.CurrentLine.clear();
  lines_.clear();
  const std::string line = upperCase(ticList.readLine());
  if (left(line, 2) != "TK") return;
  ++counters_.TicFilesAvailable;
  readTicFile(upperCase(settings_.InboundDirectory + std::string(left(line, 8)) + ".tic"));
}

void TicReader::readTicFile(const std::string& dosPath) {
  std::unique_ptr<TextFile> tic = files_.open(dosPath, OpenMode::Input);
  record_.ProgramFileMissing = false;
  record_.fileLineSeen = false;
  // No end test: a TIC file without its checksum line is read past its end (error 62).
  for (;;) {
    record_.CurrentLine = tic->readLine();
    const std::string keyword = keywordOf(record_.CurrentLine);
    if (keyword == "CRC") break;
    if (keyword == "AREA") takeAreaLine();
    if (keyword == "FILE") takeFileLine();
    // A missing file ends the reading at once; later descriptions are not counted.
    if (record_.ProgramFileMissing) break;
    if (keyword == "DESC") wrapper_.wrapDescription(record_, lines_);
  }
  if (record_.fileLineSeen && !record_.ProgramFileMissing) writer_.writeEntry(record_, lines_);
  tic->close();
}

void TicReader::takeAreaLine() {
  record_.AreaTag = upperCase(trimTrailingBlanks(midToEnd(record_.CurrentLine, 6)));
}

void TicReader::takeFileLine() {
  TicRecord& r = record_;
  r.FileName = std::string(midToEnd(upperCase(trimTrailingBlanks(r.CurrentLine)), 6));
  const std::string_view name = r.FileName;
  // Only a "." among characters 2 to 9 separates a name of 1 to 8 characters from its extension.
  const size_t dot = name.find('.', 1);
  if (dot != std::string_view::npos && dot <= 8) {
    const std::string_view namePart = name.substr(0, dot);
    if (dot + 1 == name.size()) {
      // "FOO." names the file FOO, which DOS lists without an extension.
      r.EntryName = padRight(namePart, 12);
      r.LookupKey = r.EntryName;
    } else {
      // DOS keeps the first three characters of an over-long extension.
      const std::string extension = padRight(name.substr(dot + 1, 3), 3);
      r.EntryName = padRight(trimTrailingBlanks(std::string(namePart) + "." + extension), 12);
      r.LookupKey = padRight(namePart, 8) + " " + extension;
    }
  } else {
    if (name.size() > 12) throw RunError(dos_error::kIllegalFunctionCall, r.FileName);
    r.EntryName = padRight(name, 12);
    r.LookupKey = r.EntryName;
  }
  r.ProgramFileMissing = true;
  r.fileLineSeen = true;
  if (const ProgramFileSlot* slot = findProgramFile(programs_, counters_, r.LookupKey)) {
    r.ProgramFileMissing = false;
    r.SizeColumn = slot->SizeColumn;
  }
}

}  // namespace kalder
