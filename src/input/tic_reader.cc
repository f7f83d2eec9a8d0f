#include "input/tic_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "input/text_in_place.h"
#include "platform/dos/dos_listing.h"
#include "platform/dos/dos_text.h"

namespace kalder {

namespace {

// The keywords the reader acts on.
enum class Keyword { Crc, Area, File, Desc, Size, Other };

// A TIC line's keyword is its first word. TIC processors write keywords in any case ("CRC",
// "Crc"), so they are compared ignoring case; "Areadesc" or "Destination" are other keywords.
Keyword keywordOf(std::string_view line) {
  const std::string_view word = line.substr(0, line.find(' '));
  if (word.size() == 3) return equalIgnoringCase(word, "CRC") ? Keyword::Crc : Keyword::Other;
  if (word.size() != 4) return Keyword::Other;
  if (equalIgnoringCase(word, "AREA")) return Keyword::Area;
  if (equalIgnoringCase(word, "FILE")) return Keyword::File;
  if (equalIgnoringCase(word, "DESC")) return Keyword::Desc;
  if (equalIgnoringCase(word, "SIZE")) return Keyword::Size;
  return Keyword::Other;
}

// The second blank-separated word of a line.
std::string_view secondWord(std::string_view line) {
  size_t at = line.find(' ');
  if (at == std::string_view::npos) return {};
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t end = line.find(' ', at);
  return line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// A Size line's value: a decimal number of at most 19 digits (no sign).
std::optional<uint64_t> sizeValue(std::string_view line) {
  const std::string_view word = secondWord(line);
  if (word.empty() || word.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// A Crc line's value: 1 to 8 hexadecimal digits in any case.
std::optional<uint32_t> crcValue(std::string_view line) {
  const std::string_view word = secondWord(line);
  if (word.empty() || word.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : word) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// Notes the first Size and the first Crc line of a TIC file; a value that is no number counts as
// no line.
void noteSizeOrCrc(Keyword keyword, std::string_view line, TicRecord& record, bool& sizeSeen,
                   bool& crcSeen) {
  if (keyword == Keyword::Size && !sizeSeen) {
    sizeSeen = true;
    record.sizeLine = sizeValue(line);
  } else if (keyword == Keyword::Crc && !crcSeen) {
    crcSeen = true;
    record.crcLine = crcValue(line);
  }
}

// A name that stays in the directory it is put behind: no separator, no drive, not "." or "..".
// A file line naming a path names no file of the inbound.
bool isPlainName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && name != "." &&
         name != "..";
}

// Some processors write a long description as several description lines: their texts are
// joined in order, each without its trailing blanks, empty ones left out, one blank between
// two. A single line's text stands exactly as written.
void addDescription(TicRecord& record, std::string_view text) {
  ++record.descriptionLines;
  if (record.descriptionLines == 1) {
    record.DescriptionText.assign(text);
    return;
  }
  if (record.descriptionLines == 2)
    record.DescriptionText.resize(withoutTrailingBlanks(record.DescriptionText).size());
  const std::string_view more = withoutTrailingBlanks(text);
  if (more.empty()) return;
  if (!record.DescriptionText.empty()) record.DescriptionText += ' ';
  record.DescriptionText += more;
}

}  // namespace

TicReader::TicReader(TextFiles& files, std::string inboundDirectory,
                     const ProgramFileTable& programs, TicEntrySink& sink, TicNames names,
                     TicFileCheck* check)
    : files_(files),
      inboundDirectory_(std::move(inboundDirectory)),
      programs_(programs),
      sink_(sink),
      names_(names),
      check_(check) {}

bool TicReader::takeTicListLine(TextFile& ticList, TicRecord& record) {
  // Cleared on every turn, also for a list line that names no TIC file.
  record.AreaTag.clear();
  record.FileName.clear();
  record.CurrentLine.clear();
  record.descriptionLines = 0;
  record.DescriptionText.clear();
  std::string& line = listLine_;
  ticList.readLineInto(line);
  if (!namesTicFile(line, names_)) return false;
  ticPath_.assign(inboundDirectory_);
  ticPath_.append(left(line, 8));
  ticPath_.append(".tic");
  upperCaseInPlace(ticPath_);
  record.TicPath = ticPath_;
  readTicFile(ticPath_, record);
  return true;
}

void TicReader::readTicFile(const std::string& dosPath, TicRecord& record) {
  std::unique_ptr<TextFile> tic = files_.open(dosPath, OpenMode::Input);
  record.ProgramFileMissing = false;
  record.fileLineSeen = false;
  record.sizeLine.reset();
  record.crcLine.reset();
  record.ticHostName.clear();
  record.holdReason.clear();
  record.holdFailed = false;
  record.fileTakenBy.clear();
  bool sizeSeen = false;
  bool crcSeen = false;
  // The checksum line ends the reading, and so does the end of a TIC file that has none: some
  // processors write no checksum line at all.
  while (!tic->atEnd()) {
    tic->readLineInto(record.CurrentLine);
    const Keyword keyword = keywordOf(record.CurrentLine);
    if (check_ != nullptr) noteSizeOrCrc(keyword, record.CurrentLine, record, sizeSeen, crcSeen);
    if (keyword == Keyword::Crc) break;
    if (keyword == Keyword::Area) {
      record.AreaTag.assign(withoutTrailingBlanks(midToEnd(record.CurrentLine, 6)));
      upperCaseInPlace(record.AreaTag);
    }
    if (keyword == Keyword::File) takeFileLine(record);
    // A missing file ends the reading at once; later descriptions are not counted.
    if (record.ProgramFileMissing) break;
    if (keyword == Keyword::Desc) addDescription(record, midToEnd(record.CurrentLine, 6));
  }
  findNamedFile(record);
  if (check_ != nullptr) {
    // Size lines often come after the checksum line.
    readSizeAndCrc(*tic, record, sizeSeen, crcSeen);
    check_->checkTicFile(record);
  }
  if (record.noEntry == NoEntry::None) sink_.takeEntry(record);
  tic->close();
}

void TicReader::readSizeAndCrc(TextFile& tic, TicRecord& record, bool& sizeSeen, bool& crcSeen) {
  while ((!sizeSeen || !crcSeen) && !tic.atEnd()) {
    tic.readLineInto(restLine_);
    noteSizeOrCrc(keywordOf(restLine_), restLine_, record, sizeSeen, crcSeen);
  }
}

void TicReader::findNamedFile(TicRecord& record) {
  record.NamedFilePath.clear();
  record.namedFileThere = false;
  record.namedFileSize = 0;
  if (!record.fileLineSeen) {
    record.noEntry = NoEntry::NoFileLine;
    return;
  }
  if (!record.ProgramFileMissing) {
    // The file the entry describes is the listed one, which DOS may have cut short ("FOO.ZIPX"
    // is found as FOO.ZIP).
    record.noEntry = NoEntry::None;
    record.NamedFilePath = inboundDirectory_ + trimTrailingBlanks(record.EntryName);
    return;
  }
  const bool listable = !record.FileName.empty() && dosNameOf(record.FileName).has_value();
  if (isPlainName(record.FileName)) {
    record.NamedFilePath = inboundDirectory_ + record.FileName;
    if (const auto size = files_.regularFileSize(record.NamedFilePath)) {
      record.namedFileThere = true;
      record.namedFileSize = *size;
    }
  }
  if (!listable)
    record.noEntry = NoEntry::UnlistableName;
  else if (record.namedFileThere && record.namedFileSize >= kListableSize)
    record.noEntry = NoEntry::TooLarge;
  else
    record.noEntry = NoEntry::NotArrived;
}

bool waitsForHandOff(const TicRecord& record) {
  return record.noEntry == NoEntry::HandOffHolds || record.noEntry == NoEntry::NotItsFile;
}

bool yieldsNoEntryEver(const TicRecord& record) {
  switch (record.noEntry) {
    case NoEntry::NoFileLine:
    case NoEntry::TooLarge:
    case NoEntry::FileTaken:
      return true;
    case NoEntry::UnlistableName:
      return record.namedFileThere;
    default:
      return false;
  }
}

std::string noEntryReason(const TicRecord& record) {
  switch (record.noEntry) {
    case NoEntry::NoFileLine:
      return "no file line";
    case NoEntry::UnlistableName:
      return "a name no DOS listing holds";
    case NoEntry::TooLarge:
      return "its file is too large for a DOS listing (" + std::to_string(record.namedFileSize) +
             " bytes; " + std::to_string(kListableSize - 1) + " at most)";
    case NoEntry::HandOffHolds:
    case NoEntry::NotItsFile:
    case NoEntry::FileTaken:
      return record.holdReason;
    default:
      return "its file has not arrived";
  }
}

void TicReader::takeFileLine(TicRecord& record) {
  TicRecord& r = record;
  r.FileName.assign(midToEnd(withoutTrailingBlanks(r.CurrentLine), 6));
  upperCaseInPlace(r.FileName);
  const std::string_view name = r.FileName;
  // Only a "." among characters 2 to 9 separates a name of 1 to 8 characters from its extension.
  const size_t dot = name.find('.', 1);
  if (dot != std::string_view::npos && dot <= 8) {
    const std::string_view namePart = name.substr(0, dot);
    if (dot + 1 == name.size()) {
      // "FOO." names the file FOO, which DOS lists without an extension.
      assignPadded(r.EntryName, namePart, 12);
      r.LookupKey = r.EntryName;
    } else {
      // DOS keeps the first three characters of an over-long extension.
      const std::string_view extension = name.substr(dot + 1, 3);
      // At most 8 + 1 + 3 characters: the blanks of a short extension are the padding's.
      r.EntryName.assign(namePart);
      r.EntryName += '.';
      r.EntryName.append(withoutTrailingBlanks(extension));
      r.EntryName.resize(12, ' ');
      assignPadded(r.LookupKey, namePart, 8);
      r.LookupKey += ' ';
      appendPadded(r.LookupKey, extension, 3);
    }
  } else {
    assignPadded(r.EntryName, name, 12);
    r.LookupKey = r.EntryName;
    if (name.size() > 12) {
      // A long name that no DOS listing can hold: the file cannot have been listed.
      r.ProgramFileMissing = true;
      r.fileLineSeen = true;
      return;
    }
  }
  r.ProgramFileMissing = true;
  r.fileLineSeen = true;
  if (const ProgramFileSlot* slot = findProgramFile(programs_, r.LookupKey)) {
    r.ProgramFileMissing = false;
    r.SizeColumn = slot->SizeColumn;
  }
}

}  // namespace kalder
