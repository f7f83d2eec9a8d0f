#include "input/inbound_lister.h"

#include <memory>
#include <string>

#include "input/text_in_place.h"
#include "platform/dos/dos_text.h"

namespace kalder {

namespace {

// Header, volume and summary lines start with a blank, the "." and ".." entries with a full stop;
// subdirectories show "<DIR>" in the size column, and TIC control files belong to the TIC list.
bool listsTicExtension(std::string_view line) { return equalIgnoringCase(mid(line, 10, 3), "TIC"); }

bool isSkippedLine(std::string_view line, TicNames names) {
  if (line.empty()) return true;
  if (line[0] == ' ') return true;
  if (line[0] == '.') return true;
  if (mid(line, 14, 5) == "<DIR>") return true;
  return listsTicExtension(line) &&
         (names == TicNames::AnyTic || equalIgnoringCase(left(line, 2), "TK"));
}

// Stores line n of the listing when it names a program file. The DOS layout has the name in
// columns 1 to 8 and the extension in 10 to 12; a "." among columns 2 to 9 marks the dotted shape,
// whose name part is padded to the same 9 columns. Column 10 is tested before the ".", so a "."
// further right is part of the name.
void storeProgramFile(ProgramFileTable& table, int n, std::string_view line) {
  const size_t m = withoutTrailingBlanks(line).size();
  for (size_t i = 1; i <= m; ++i) {
    if (i == 10) {
      ProgramFileSlot& slot = table.slot(n);
      slot.ListedName.assign(left(line, 12));
      upperCaseInPlace(slot.ListedName);
      slot.SizeColumn.assign(mid(line, 14, 9));
      return;
    }
    if (line[i - 1] == '.') {
      ProgramFileSlot& slot = table.slot(n);
      slot.ListedName.assign(left(line, i - 1));
      slot.ListedName.append(10 - i, ' ');
      slot.ListedName.append(mid(line, i + 1, 3));
      upperCaseInPlace(slot.ListedName);
      slot.SizeColumn.assign(mid(line, 14, 9));
      return;
    }
  }
}

}  // namespace

bool namesTicFile(std::string_view line, TicNames names) {
  if (names == TicNames::TkOnly) return equalIgnoringCase(left(line, 2), "TK");
  return !line.empty() && line[0] != ' ' && listsTicExtension(line);
}

bool hasTicExtension(std::string_view name) {
  return name.size() > 4 && equalIgnoringCase(name.substr(name.size() - 4), ".TIC");
}

std::string ticListPattern(const std::string& inboundDirectory) {
  return inboundDirectory + "*.tic";
}

InboundLister::InboundLister(CommandInterpreter& commands, TextFiles& files, TicNames names)
    : commands_(commands), files_(files), names_(names) {}

void InboundLister::runListingCommands(const std::string& inboundDirectory) {
  commands_.run("dir " + ticListPattern(inboundDirectory) + " > ticlist.txt");
  commands_.run("dir " + inboundDirectory + "*.* > ticpglst.txt");
}

void InboundLister::loadProgramFileTable(ProgramFileTable& table) {
  std::unique_ptr<TextFile> listing = files_.open(kProgramListPath, OpenMode::Input);
  table.clear();  // skipped lines leave their slots empty, never stale
  int n = 0;
  std::string line;  // one string for every line
  // The first line is read without an end test, so an empty listing is error 62.
  do {
    listing->readLineInto(line);
    ++n;
    if (isSkippedLine(line, names_)) continue;
    storeProgramFile(table, n, line);
    // A program file only because its name does not begin with TK (the line passed the other
    // tests of isSkippedLine already).
    if (names_ == TicNames::TkOnly && listsTicExtension(line)) ++table.OtherTicFileCount;
  } while (!listing->atEnd());
  table.ListingLineCount = n;
  table.buildIndex();
  listing->close();
}

}  // namespace kalder
