/*
 * Turns the facts of a dry run into a text of five sections with a closing verdict, and into an
 * exit status. The sections follow the course of a run: settings, area file, series, inbound, end.
 * They read the facts without changing them and share nothing else but the output stream; a
 * section whose facts were not reached says that the run ended before it and points to the
 * verdict. Text taken from the settings, the TIC files and the paths goes through asciiText, so
 * the report stays ASCII there. The facts must be complete, disk look included, before the writing
 * starts.
 */
#include "run/check_text.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "input/tic_reader.h"
#include "output/entry_writer.h"
#include "platform/dos/dos_listing.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_text.h"
#include "platform/run_error.h"
#include "run/failure_text.h"

namespace kalder {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kEntryPrefix = "    |";

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr cuts the count to what the text holds, so a text shorter than the prefix simply
  // compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

std::string quoted(std::string_view text) {
  return std::string("\"").append(asciiText(text)).append("\"");
}

std::string lineLabel(int number) { return "line " + std::to_string(number); }

// What a kept line is, by its number, for the warnings.
std::string keptLineName(int kept) {
  switch (kept) {
    case 1:
      return "kept line 1 (the title)";
    case 2:
      return "kept line 2 (the inbound directory)";
    case 3:
      return "kept line 3 (the area file)";
    case 4:
      return "kept line 4 (the output directory)";
    default:
      return "kept line " + std::to_string(kept) + " (an option)";
  }
}

// Any use but the first two gets the output directory's name, so this is for path lines only;
// callers test isPathLine or the use beforehand.
std::string pathName(SettingsLineUse use) {
  switch (use) {
    case SettingsLineUse::InboundDirectory:
      return "the inbound directory";
    case SettingsLineUse::AreaFile:
      return "the area file";
    default:
      return "the output directory";
  }
}

// The line upper-cased with its blanks and tabs taken out: how an option looks when it is
// written loosely.
std::string looseForm(std::string_view line) {
  std::string loose;
  for (char c : line)
    if (c != ' ' && c != '\t') loose += upperCase(c);
  return loose;
}

// Series members as ranges: "fms1.app to fms6.app, fms8.app"; numbers ascending.
std::string memberRanges(const std::vector<int>& numbers) {
  auto member = [](int n) { return memberName(n); };
  std::string text;
  // The loop has no increment of its own: last runs to the end of the consecutive numbers that
  // start at i, and i then jumps behind it. The numbers 1, 2, 3, 5, 6, 9 give "fms1.app to
  // fms3.app, fms5.app, fms6.app, fms9.app": a run of two is written with a comma, "to" begins at
  // three. Numbers out of order would break the ranges apart.
  for (size_t i = 0; i < numbers.size();) {
    size_t last = i;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += member(numbers[i]);
    if (last == i + 1) text += ", " + member(numbers[last]);
    if (last > i + 1) text += " to " + member(numbers[last]);
    i = last + 1;
  }
  return text.empty() ? "none" : text;
}

// A word as a shell takes it: as it is when it holds no character a shell treats specially, else
// in single quotes.
std::string shellWord(const std::string& word) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+:,@%";
  // An empty word goes on to the quoting and becomes '', because unquoted it would vanish from the
  // command.
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string quotedWord = "'";
  // A shell knows no escape inside single quotes, so a quote in the word closes the quoting, adds
  // \' and opens it again: it's becomes 'it'\''s'.
  for (char c : word) quotedWord += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quotedWord + "'";
}

// What the host holds at a path, said against what it must be: "HOST (a directory)".
std::string stateText(const PathState& state, bool directory) {
  const std::string shown = state.hostPath.empty() ? "(no path)" : asciiText(state.hostPath);
  std::string kind;
  // The parameter directory says what the path must be, not what was found, and changes the
  // wording alone: a Regular state reads "a file, not a directory" when it is true and "a file"
  // when it is false.
  switch (state.kind) {
    case PathState::Kind::Missing:
      kind = "missing";
      break;
    case PathState::Kind::Directory:
      kind = directory ? "a directory" : "a directory, not a file";
      break;
    case PathState::Kind::Regular:
      kind = directory ? "a file, not a directory" : "a file";
      break;
    case PathState::Kind::Other:
      kind = directory ? "not a directory" : "not a regular file";
      break;
  }
  return shown + " (" + kind + ")";
}

// How the host falls short of what a path must be, or nothing.
std::string stateFault(const PathState& state, bool directory) {
  if (state.kind == PathState::Kind::Missing) return "does not exist";
  // Kind Other fits neither demand, so a device in the place of the area file gives "is not a
  // file".
  const bool fits =
      directory ? state.kind == PathState::Kind::Directory : state.kind == PathState::Kind::Regular;
  if (fits) return {};
  return directory ? "is not a directory" : "is not a file";
}

// The warning of a path line whose host path is not what it must be, without the line's label;
// empty when it is.
std::string pathStateWarning(const SettingsLine& line, const PathState& state) {
  // Of the path lines only the area file must be a regular file, hence the negated test, here and
  // for stateText. The two calls have to agree, or the fault and the state in parentheses would
  // contradict each other.
  const std::string fault = stateFault(state, line.use != SettingsLineUse::AreaFile);
  if (fault.empty()) return {};
  return pathName(line.use) + " " + quoted(trimTrailingBlanks(line.text)) + " " + fault + ": " +
         stateText(state, line.use != SettingsLineUse::AreaFile);
}

// The warning of an inbound setting that does not end in a separator; empty when it does.
std::string unendedInboundWarning(const std::string& text) {
  // The empty test comes first because back() needs a character. A bare drive such as "C:" passes
  // without a separator, since a file name may stand right behind the colon. "C:\IN" does not
  // pass, and the warning shows what comes of it: "C:\INTK000001.TIC".
  if (text.empty() || isSeparator(text.back()) || (text.size() == 2 && hasDrive(text))) return {};
  return "the inbound directory " + quoted(text) +
         " does not end with \"\\\": file names are put right behind it, as in " +
         quoted(text + "TK000001.TIC");
}

// The members the rotation found in a step, ascending.
std::vector<int> membersIn(const SeriesRotation& rotation, MemberStep step) {
  std::vector<int> numbers;
  // Counting upward gives the ascending order that memberRanges needs. The member after
  // kMovedMembers is not covered, as the rotation has no step for it here.
  for (int n = 1; n <= SeriesRotation::kMovedMembers; ++n)
    if (rotation.step(n) == step) numbers.push_back(n);
  return numbers;
}

// Writes one report. It keeps references to the stream and the facts, so both must outlive it;
// writeCheckText uses it as a temporary within one statement. The void writers put text on the
// stream or collect warnings, while deliveryLine, missingWidthCause and verdict return text for
// their callers to place.
class CheckText {
 public:
  CheckText(std::ostream& out, const CheckFacts& facts) : out_(out), facts_(facts) {}

  // The order is part of the text: earlier sections refer the reader onward with "see the
  // verdict", and the delivery line refers back to the warning about the room.
  void writeSections(const std::vector<std::string>& lastScreen) {
    out_ << "KALDER dry run in " << asciiText(facts_.currentDirectory)
         << ": nothing has been changed.\n"
         << "Bytes that are not printable ASCII are shown as \\xNN.\n";
    writeSettings();
    writeAreas();
    writeSeries();
    writeInbound();
    writeEnd(lastScreen);
  }

 private:
  void writeSettings();
  void writeLock();
  void writeSettingsWarnings();
  void addPathWarnings(size_t index, std::vector<std::string>& warnings) const;
  void addRunWarnings(std::vector<std::string>& warnings) const;
  void writeAreas();
  void writeSeries();
  std::string deliveryLine() const;
  void writeInbound();
  void writeJournalCompletion();
  void writeHandOff();
  void writeEnd(const std::vector<std::string>& lastScreen);
  std::string missingWidthCause() const;
  std::string verdict() const;

  std::ostream& out_;
  const CheckFacts& facts_;
};

void CheckText::writeLock() {
  out_ << "  run lock " << asciiText(facts_.lockName) << ": ";
  switch (facts_.lock.found) {
    case LockProbe::Found::Free:
      out_ << (facts_.lockWaited ? "free once the run that held it ended (the dry run waited for "
                                   "it): a run takes it now\n"
                                 : "free: a run takes it now\n");
      break;
    case LockProbe::Found::Missing:
      out_ << "missing: a run creates it\n";
      break;
    case LockProbe::Found::Held:
      out_ << "held by a run that is going now: a run waits for it (with --no-wait, does "
              "nothing)\n";
      break;
    case LockProbe::Found::Refused:
      out_ << "a run cannot lock it: " << runLockRefusal(facts_.lock.error) << "\n";
      break;
  }
}

void CheckText::writeSettings() {
  out_ << "\n1. Settings " << kSettingsPath << ": " << stateText(facts_.settingsFile, false)
       << "\n";
  // With the lock refused no setting line is listed, but the warnings are still written, because
  // addRunWarnings repeats the lock's refusal among them.
  if (facts_.runEndsBeforeItStarts()) {
    out_ << "  not read: the run ends before it starts (see the verdict)\n";
    writeLock();
    writeSettingsWarnings();
    return;
  }
  int comments = 0;
  // The index is needed for settingsPaths, which runs parallel to settingsLines.
  // CheckReport::lookAtDisk must have filled it, or a path line would read beyond its end.
  for (size_t i = 0; i < facts_.settingsLines.size(); ++i) {
    const SettingsLine& line = facts_.settingsLines[i];
    if (line.use == SettingsLineUse::Comment) {
      ++comments;
      continue;
    }
    const std::string text = trimTrailingBlanks(line.text);
    std::string how;
    switch (line.use) {
      case SettingsLineUse::Title:
        how = "title, not used";
        break;
      case SettingsLineUse::InboundDirectory:
      case SettingsLineUse::OutputDirectory:
        how = pathName(line.use) + " -> " + stateText(facts_.settingsPaths[i], true);
        break;
      case SettingsLineUse::AreaFile:
        how = pathName(line.use) + " -> " + stateText(facts_.settingsPaths[i], false);
        break;
      case SettingsLineUse::ReverseOption:
        how = line.reverse ? "REVERSE: continuation lines before the first line"
                           : "begins with REV but is not REVERSE: normal order";
        break;
      case SettingsLineUse::NoOption:
        how = "neither REVERSE nor a DL option: the width comes on the next kept line";
        break;
      case SettingsLineUse::WidthOption:
        // Width 0 stands for a DL option whose number was not accepted; the same test decides the
        // warning and the cause of a missing width.
        how = line.width != 0 ? "description width " + std::to_string(line.width)
                              : "not " + widthOptionRange() + ": no description width";
        break;
      case SettingsLineUse::EndLine:
        how = "begins with END: the reading ends here";
        break;
      default:
        how = "after the last setting: not used";
        break;
    }
    // A kept number of 0 marks a line that took no place among the settings; it is shown as
    // ignored and draws no warnings later.
    out_ << "  " << lineLabel(line.number)
         << (line.kept > 0 ? ", kept " + std::to_string(line.kept) : std::string(", ignored"))
         << ": " << quoted(text) << " " << how << "\n";
  }
  out_ << "  " << comments << " comment line(s) (starting with \";\")\n";
  writeLock();
  writeSettingsWarnings();
}

void CheckText::addPathWarnings(size_t index, std::vector<std::string>& warnings) const {
  const SettingsLine& line = facts_.settingsLines[index];
  const std::string text = trimTrailingBlanks(line.text);
  // An empty path has already drawn the "is empty" warning, so it gets no second one about the
  // disk.
  if (!isPathLine(line.use) || text.empty()) return;
  const std::string at = lineLabel(line.number) + ": ";
  // A path that is missing or of the wrong kind ends the checks here: whether it can be read or
  // written is worth a word only once it is what it must be.
  if (const std::string warning = pathStateWarning(line, facts_.settingsPaths[index]);
      !warning.empty()) {
    warnings.push_back(at + warning);
    return;
  }
  if (line.use == SettingsLineUse::InboundDirectory && facts_.inboundUnreadable)
    warnings.push_back(at + "the inbound directory " + quoted(text) +
                       " cannot be read: " + facts_.inboundUnreadable.text());
  if (line.use == SettingsLineUse::OutputDirectory && facts_.outputUnwritable)
    warnings.push_back(at + "this user cannot write in the output directory " + quoted(text) +
                       ": " + facts_.outputUnwritable.text());
}

void CheckText::addRunWarnings(std::vector<std::string>& warnings) const {
  const std::string lock = asciiText(facts_.lockName);
  if (facts_.lock.found == LockProbe::Found::Held)
    warnings.push_back(lock + ": a run is going now: this report may be overtaken");
  if (facts_.lock.found == LockProbe::Found::Refused)
    warnings.push_back(lock + ": a run cannot lock it (" + runLockRefusal(facts_.lock.error) +
                       ") and ends before it starts");
  // An empty owner means there is nothing to say about root. Otherwise the command names the owner
  // and the directory as shell words, so a directory /srv/my runs appears as '/srv/my runs' and
  // stays one argument.
  if (const std::string& owner = facts_.rootInDirectoryOf; !owner.empty()) {
    const std::string& directory = facts_.currentDirectory;
    warnings.push_back(
        "made by root, who passes every permission check: " + asciiText(directory) +
        " belongs to " + asciiText(owner) +
        ", whose runs may be refused what this one is not; check as them: " +
        asciiText("sudo -u " + shellWord(owner) + " kalder --check -C " + shellWord(directory)));
  }
}

void CheckText::writeSettingsWarnings() {
  // The warnings are gathered before any is written, because only the complete list tells whether
  // "no warnings" is true. They come out in the order of the settings lines, with those about the
  // run as a whole last.
  std::vector<std::string> warnings;
  for (size_t i = 0; i < facts_.settingsLines.size(); ++i) {
    const SettingsLine& line = facts_.settingsLines[i];
    if (line.kept == 0) continue;
    const std::string text = trimTrailingBlanks(line.text);
    const std::string at = lineLabel(line.number) + ": ";
    if (startsWith(text, "#"))
      warnings.push_back(at + "begins with \"#\" and is taken as " + keptLineName(line.kept) +
                         ": only \";\" starts a comment");
    if (text.empty())
      warnings.push_back(at + "is empty and is taken as " + keptLineName(line.kept));
    // The mark is searched for in the whole text, not just at its start, so one left in the middle
    // by joined files is found too.
    if (text.find(kByteOrderMark) != std::string::npos)
      warnings.push_back(at + "holds a byte-order mark (\\xEF\\xBB\\xBF), taken as part of " +
                         keptLineName(line.kept) + "; save the file without it");
    if (line.use == SettingsLineUse::EndLine && line.kept == 1)
      warnings.push_back(at +
                         "the title begins with \"END\", which ends the reading: no setting "
                         "is taken");
    else if (line.use == SettingsLineUse::EndLine && line.kept <= kOptionLine)
      warnings.push_back(at + keptLineName(line.kept) +
                         " begins with \"END\", which ends the reading before the width");
    if (isPathLine(line.use)) {
      // The trailing blanks are already gone from text, so a blank found below stands before or
      // inside the path.
      if (text.find('\t') != std::string::npos)
        warnings.push_back(at + "a tab in " + pathName(line.use) + " " + quoted(text));
      if (text.find(' ') != std::string::npos)
        warnings.push_back(at + "a blank in " + pathName(line.use) + " " + quoted(text));
    }
    if (line.use == SettingsLineUse::InboundDirectory) {
      if (const std::string warning = unendedInboundWarning(text); !warning.empty())
        warnings.push_back(at + warning);
    }
    if (line.use == SettingsLineUse::WidthOption && line.width == 0)
      warnings.push_back(at + quoted(text) + " is not " + widthOptionRange() +
                         " (upper case, no blank)");
    if (line.use == SettingsLineUse::ReverseOption && !line.reverse)
      warnings.push_back(at + quoted(text) + " is not exactly REVERSE: the order stays normal");
    const std::string loose = looseForm(text);
    // This catches near misses among lines that were taken for no option: "dl 45" becomes "DL45"
    // and "Rev erse" becomes "REVERSE", and both are warned about. A line that resembles neither
    // option gets no warning here, though section 1 still says how it was taken.
    if (line.use == SettingsLineUse::NoOption &&
        (startsWith(loose, "DL") || startsWith(loose, "REV")))
      warnings.push_back(at + quoted(text) + " is not exactly REVERSE or " + widthOptionRange() +
                         " (upper case, no blank): it is "
                         "passed over");
    addPathWarnings(i, warnings);
  }
  addRunWarnings(warnings);
  for (const std::string& warning : warnings) out_ << "  warning: " << warning << "\n";
  if (warnings.empty()) out_ << "  no warnings\n";
}

void CheckText::writeAreas() {
  const std::string path = facts_.settings ? facts_.settings->AreaFilePath : std::string();
  out_ << "\n2. Area file " << asciiText(path) << "\n";
  if (!facts_.areas) {
    out_ << "  not read: the run ends before it (see the verdict)\n";
    return;
  }
  const AreaTable& areas = *facts_.areas;
  const int slots = areas.AreaCount;
  int withCode = 0;
  // Slots are visited in rising order, so the numbers under a tag ascend and the first one is the
  // earliest slot. The map also puts the warnings about repeated tags in order of the tag.
  std::map<std::string, std::vector<int>> slotsOfTag;
  std::vector<std::string> warnings;
  for (int k = 1; k <= slots; ++k) {
    const AreaSlot& slot = areas.slot(k);
    // The code is counted before the tag is looked at, so a slot with a code but no tag still
    // counts in "with a code". Such a slot then leaves the loop and takes no part in the search
    // for repeated tags.
    if (slot.codeTaken) ++withCode;
    if (slot.AreaTag.empty()) {
      warnings.push_back("area " + std::to_string(k) + ": an AREA line without a blank, no tag");
      continue;
    }
    if (!slot.codeTaken)
      warnings.push_back("area " + std::to_string(k) + " (" + asciiText(slot.AreaTag) +
                         "): an AREA line without a code line");
    slotsOfTag[slot.AreaTag].push_back(k);
  }
  for (const auto& [tag, numbers] : slotsOfTag) {
    if (numbers.size() < 2) continue;
    std::string list;
    for (int n : numbers) list += (list.empty() ? "" : ", ") + std::to_string(n);
    warnings.push_back("the tag " + asciiText(tag) + " appears " + std::to_string(numbers.size()) +
                       " times (areas " + list + "); the first with a code is used");
  }
  out_ << "  " << areas.AreaCount << " area(s), " << withCode << " with a code\n";
  // withCode is 0 as well when there are no areas, so the order of the two tests picks the more
  // exact warning and the else keeps the other from following it.
  if (areas.AreaCount == 0)
    warnings.push_back("the area file holds no AREA line: every entry gets the code \"...\"");
  else if (withCode == 0)
    warnings.push_back("no area has a code line: every entry gets the code \"...\"");
  for (const std::string& warning : warnings) out_ << "  warning: " << warning << "\n";
}

void CheckText::writeSeries() {
  const std::string directory = facts_.settings ? facts_.settings->OutputDirectory : std::string();
  out_ << "\n3. The series in the output directory " << asciiText(directory) << "\n";
  if (!facts_.rotation) {
    out_ << "  not rotated: the run ends before it (see the verdict)\n";
    return;
  }
  // The dry run may hold rotation steps even here, but a run with --skip-empty would not carry
  // them out, so they are not shown as if it would.
  if (facts_.skipEmpty && facts_.skipEmptyChangesNothing()) {
    out_ << "  not rotated: with --skip-empty a run that writes no entry changes nothing\n";
    return;
  }
  const SeriesRotation& rotation = *facts_.rotation;
  if (facts_.outputUnreadable) {
    out_ << "  the output directory cannot be read: " << facts_.outputUnreadable.text() << "\n";
  } else {
    // A member goes to gaps when its step is Absent and to present for any other step, so renamed,
    // blocked and refused members all count as present.
    std::vector<int> present;
    std::vector<int> gaps;
    for (int n = 1; n <= SeriesRotation::kMovedMembers; ++n)
      (rotation.step(n) == MemberStep::Absent ? gaps : present).push_back(n);
    // The delivery found fms51.app too.
    const bool full = facts_.outcome && facts_.outcome->delivery == Delivery::SeriesFull;
    // The extra number is the highest of all, so appending it keeps present ascending, which
    // back() and memberRanges rely on.
    if (full) present.push_back(SeriesRotation::kMovedMembers + 1);
    const int highest = present.empty() ? 0 : present.back();
    // Absent numbers above the highest member are the free end of the series, not gaps. With 1, 2
    // and 5 present, highest is 5: 3 and 4 stay, 6 and up are removed. With no member present
    // highest is 0 and the list becomes empty.
    gaps.erase(std::remove_if(gaps.begin(), gaps.end(), [&](int n) { return n > highest; }),
               gaps.end());
    out_ << "  present: " << memberRanges(present) << "\n";
    if (!gaps.empty()) out_ << "  gaps: " << memberRanges(gaps) << "\n";
  }
  out_ << "  the rotation renames, each to the next number: "
       << memberRanges(membersIn(rotation, MemberStep::Renamed)) << "\n";
  if (const std::vector<int> taken = membersIn(rotation, MemberStep::NextTaken); !taken.empty())
    out_ << "  not renamed, the next number is taken: " << memberRanges(taken) << "\n";
  if (const std::vector<int> refused = membersIn(rotation, MemberStep::Refused); !refused.empty())
    out_ << "  not renamed, the rename is refused: " << memberRanges(refused) << "\n";
  // The unknown case is taken first because freeBytes has no meaning then; the size of the copy is
  // known in both cases.
  if (const auto& room = facts_.room; room && room->unknown) {
    out_ << "  the copy takes " << room->copySize
         << " bytes; the free space of the output directory's file system is not known\n";
  } else if (room) {
    out_ << "  the copy takes " << room->copySize << " bytes; the output directory's file "
         << "system has " << room->freeBytes << " bytes free\n";
    if (facts_.copyDoesNotFit())
      out_ << "  warning: the copy of " << room->copySize << " bytes does not fit in the "
           << room->freeBytes << " bytes free on the output directory's file system\n";
  }
  out_ << deliveryLine() << "\n";
}

std::string CheckText::deliveryLine() const {
  const std::string entryFile = kEntryFilePath;
  const std::optional<RunOutcome>& outcome = facts_.outcome;
  // The run's own view comes first, but it can be overruled: the dry run may have made its copy
  // although the real disk lacks the room, and then nothing would be delivered.
  if (outcome && outcome->copied()) {
    if (facts_.copyDoesNotFit())
      return "  the copy of " + entryFile +
             " as the new fms1.app does not fit (see the warning): nothing is delivered";
    // Whether the series has room is left unsaid when the output directory could not be read.
    const std::string room = facts_.outputUnreadable ? "  " : "  the series has room: ";
    if (outcome->counters.TicFilesProcessed == 0)
      return room + entryFile + " is copied as the new fms1.app without an entry";
    return room + entryFile + " is delivered as the new fms1.app";
  }
  // The outcome is tested before its delivery, so the switch below can dereference both. An empty
  // delivery means that the run did not come that far.
  if (!outcome || !outcome->delivery)
    return "  nothing is delivered: the run ends before the delivery (see the verdict)";
  switch (*outcome->delivery) {
    case Delivery::SeriesFull:
      return "  the series is full (fms1.app to fms51.app): fms1.app stays and nothing is "
             "delivered";
    case Delivery::NotRenamed:
      return "  fms1.app stays: nothing is delivered";
    default:
      return "  nothing is delivered: " + entryFile + " is not copied (see the end of the run)";
  }
}

void CheckText::writeInbound() {
  const std::string inbound = facts_.settings ? facts_.settings->InboundDirectory : std::string();
  out_ << "\n4. The inbound " << asciiText(inbound) << ": listed as "
       << asciiText(ticListPattern(inbound)) << " in " << stateText(facts_.listedDirectory, true)
       << "\n";
  const std::optional<RunOutcome>& outcome = facts_.outcome;
  // An empty list of TIC files has two meanings. After a Summary the inbound was read and gave
  // nothing, which is worth showing; after any other end the run is reported as stopped before the
  // inbound.
  if (!outcome || (facts_.ticFiles.empty() && outcome->end != RunOutcome::End::Summary)) {
    out_ << "  not read: the run ends before it (see the verdict)\n";
    return;
  }
  int named = 0;
  for (const CheckFacts::TicFile& tic : facts_.ticFiles) {
    const std::string name = asciiText(shownName(tic.listLine));
    if (!tic.record) {
      // Listing lines without a record are mostly passed over in silence; the operator hears only
      // of those that AnyTic would accept. They do not count in named.
      if (namesTicFile(tic.listLine, TicNames::AnyTic))
        out_ << "  " << name << "  skipped: its name does not begin with TK (--all-tic reads it)\n";
      continue;
    }
    ++named;
    const TicRecord& record = *tic.record;
    out_ << "  " << name;
    if (!record.AreaTag.empty()) out_ << "  area " << asciiText(record.AreaTag);
    if (record.fileLineSeen) out_ << "  file " << asciiText(record.FileName);
    // The entry lines themselves are the sign of an entry; without them noEntryReason explains the
    // record.
    if (!tic.entryLines.empty()) {
      out_ << ": an entry";
      if (!tic.areaTagFound)
        out_ << "; the area tag " << quoted(record.AreaTag) << " is not in the area file: code ...";
      out_ << "\n";
      for (const std::string& line : tic.entryLines)
        out_ << kEntryPrefix << asciiText(line) << "\n";
    } else {
      out_ << ": no entry: " << noEntryReason(record) << "\n";
    }
  }
  // Names the DOS listing cannot hold never reach the TIC list.
  for (const std::string& name : facts_.unlistableTicNames)
    out_ << "  " << asciiText(name) << "  skipped: a name no DOS listing holds\n";
  out_ << "  " << named << " TIC file(s) read\n";
  // An Error outcome comes this far only when TIC files were kept, since an empty list has
  // returned above. The failure therefore follows the files that were read before it.
  if (outcome->end == RunOutcome::End::Error)
    out_ << "  the run ends here with "
         << asciiText(failureText(outcome->errorNumber, outcome->openPhase, outcome->errorPath,
                                  outcome->systemError,
                                  facts_.settings ? *facts_.settings : RunSettings{}))
         << "\n";
}

std::string CheckText::missingWidthCause() const {
  const std::vector<SettingsLine>& lines = facts_.settingsLines;
  // The causes are tried from the most telling to the least: a DL line with a bad number, then an
  // END line, then a line that is no option. A settings file may hold several of them, and the
  // first match is the one reported.
  for (const SettingsLine& line : lines)
    if (line.use == SettingsLineUse::WidthOption && line.width == 0)
      return lineLabel(line.number) + " " + quoted(trimTrailingBlanks(line.text)) + " is not " +
             widthOptionRange();
  for (const SettingsLine& line : lines)
    if (line.use == SettingsLineUse::EndLine)
      return lineLabel(line.number) + " begins with END before any DL option";
  for (const SettingsLine& line : lines)
    if (line.use == SettingsLineUse::NoOption)
      return lineLabel(line.number) + " " + quoted(trimTrailingBlanks(line.text)) +
             " is neither REVERSE nor a DL option, and no DL option follows it";
  int kept = 0;
  for (const SettingsLine& line : lines) kept = std::max(kept, line.kept);
  return "the settings file ends after kept line " + std::to_string(kept) +
         ", before the DL option";
}

std::string CheckText::verdict() const {
  // The refused lock is asked first, ahead of the outcome: whatever the dry run went on to find, a
  // run now would not get there.
  if (facts_.runEndsBeforeItStarts())
    return "a run now ends before it starts: cannot lock " + asciiText(facts_.lockName) + ": " +
           runLockRefusal(facts_.lock.error);
  if (!facts_.outcome) return "the run did not end";
  const RunOutcome& end = *facts_.outcome;
  switch (end.end) {
    case RunOutcome::End::MissingWidth:
      return "a run now ends with the Dlerror report: " + missingWidthCause();
    case RunOutcome::End::Error:
      return "a run now ends with the report of " +
             asciiText(failureText(end.errorNumber, end.openPhase, end.errorPath, end.systemError,
                                   facts_.settings ? *facts_.settings : RunSettings{}));
    case RunOutcome::End::HandOffRefused:
      return "a run now goes no further than the settings (exit status 1): " +
             asciiText(end.handOffRefusal);
    // These two ends decide nothing by themselves; the counters, the copy and the room below do.
    case RunOutcome::End::SetUpFault:
    case RunOutcome::End::Summary:
      break;
  }
  if (facts_.skipEmpty && facts_.skipEmptyChangesNothing()) {
    // A fault in the inbound's set-up is told before the plain "nothing to do", since it may be
    // the very reason that no TIC file was found. writeCheckText asks the same function, so
    // verdict and exit status agree.
    if (const std::string fault = inboundSetUpFault(facts_); !fault.empty())
      return "with --skip-empty a run now changes nothing but its log, and ends with status 3 "
             "with --exit-status: kalder: " +
             fault + "; nothing done";
  }
  const int entryCount = end.counters.TicFilesProcessed;
  const std::string entries =
      std::to_string(entryCount) + " entr" + (entryCount == 1 ? "y" : "ies");
  // Where no TIC file yields an entry, a run with --skip-empty changes nothing instead.
  const std::string noEntry = facts_.skipEmpty ? "with --skip-empty a run now changes nothing: "
                                               : "a run now ends with the failure report: ";
  // No TIC file at all is told apart from TIC files that yield nothing. Both return, so the lines
  // below can count on at least one entry.
  if (end.counters.TicFilesAvailable == 0)
    return noEntry + "the inbound's listing names no TIC file";
  if (entryCount == 0)
    return noEntry + "none of the " + std::to_string(end.counters.TicFilesAvailable) +
           " TIC file(s) yields an entry";
  // settings is dereferenced without a test, which relies on a run with entries having announced
  // its settings. An empty path is put into words, as the sentence would otherwise break off after
  // "to".
  const std::string output = facts_.settings->OutputDirectory.empty()
                                 ? std::string("an output directory of an empty path (line 4)")
                                 : asciiText(facts_.settings->OutputDirectory);
  if (!end.copied())
    return "a run now writes " + entries + " but does not deliver them to " + output +
           " (see the screen above)";
  // copyDoesNotFit is true only when room is set and its free space is known, so both numbers can
  // be read from it here.
  if (facts_.copyDoesNotFit())
    return "a run now writes " + entries + " but does not deliver them to " + output +
           ": the copy of " + std::to_string(facts_.room->copySize) +
           " bytes does not fit in the " + std::to_string(facts_.room->freeBytes) +
           " bytes free there";
  return "a run now delivers " + entries + " to " + output + " as fms1.app";
}

void CheckText::writeJournalCompletion() {
  const JournalCompletion& completion = facts_.completion;
  if (!completion.found) return;
  out_ << "  " << kHandOffJournalName << ", left by a run cut short, is completed first:";
  // A journal that was found but left no lines still gets its heading, so the reader learns that
  // it existed.
  if (completion.lines.empty()) out_ << " nothing is left to do";
  out_ << "\n";
  for (const std::string& line : completion.lines) out_ << "  " << asciiText(line) << "\n";
}

void CheckText::writeHandOff() {
  const std::optional<RunOutcome>& outcome = facts_.outcome;
  // The hand-off is reported only for a run that reached its summary and was given a directory;
  // for other ends the section says nothing about it.
  if (!facts_.handOff || !outcome || outcome->end != RunOutcome::End::Summary) return;
  out_ << "  the hand-off to " << asciiText(*facts_.handOff) << ":";
  if (facts_.handedOn.empty()) out_ << " nothing is moved";
  out_ << "\n";
  for (const CheckFacts::HandedOn& handed : facts_.handedOn) {
    const HandOffMove& move = handed.move;
    // A move that did not succeed is described by its own failure line, and the wording for moved
    // files is skipped.
    if (move.result != HandOffMove::Result::Moved) {
      out_ << "  " << asciiText(move.failureLine()) << "\n";
      continue;
    }
    out_ << "    " << asciiText(move.ticName);
    // An empty file name means that the TIC file went without a companion.
    if (move.fileName.empty())
      out_ << " is moved there alone";
    else
      out_ << " and " << asciiText(move.fileName) << " are moved there";
    if (!handed.reason.empty()) out_ << ", without an entry: " << asciiText(handed.reason);
    out_ << "\n";
  }
}

void CheckText::writeEnd(const std::vector<std::string>& lastScreen) {
  out_ << "\n5. The end of the run\n";
  if (facts_.outcome && facts_.outcome->end == RunOutcome::End::Summary) {
    out_ << "  the last screen:\n";
    for (const std::string& line : lastScreen)
      out_ << (line.empty() ? "" : "    " + asciiText(line)) << "\n";
  }
  // This is said for runs with and without the option, so a plain dry run also tells what
  // --skip-empty would change.
  out_ << (facts_.skipEmptyChangesNothing()
               ? "  with --skip-empty a run now changes nothing\n"
               : "  with --skip-empty a run now does the same as without it\n");
  writeJournalCompletion();
  writeHandOff();
  out_ << "Verdict: " << verdict() << "\n";
}

}  // namespace

// Finds what is wrong with the inbound directory, or returns an empty string. The first kept
// inbound line decides, and the gravest fault wins: a path that is missing or no directory, then
// one that cannot be read, then one without a closing separator. Without such a line there is no
// fault to name.
std::string inboundSetUpFault(const CheckFacts& facts) {
  for (size_t i = 0; i < facts.settingsLines.size(); ++i) {
    const SettingsLine& line = facts.settingsLines[i];
    if (line.use != SettingsLineUse::InboundDirectory || line.kept == 0) continue;
    const std::string text = trimTrailingBlanks(line.text);
    // The size test lets this work on facts whose disk look has not been made; the path's state is
    // then left out of the judgement.
    if (!text.empty() && i < facts.settingsPaths.size()) {
      if (std::string warning = pathStateWarning(line, facts.settingsPaths[i]); !warning.empty())
        return warning;
    }
    if (facts.inboundUnreadable)
      return "the inbound directory " + quoted(text) +
             " cannot be read: " + facts.inboundUnreadable.text();
    return unendedInboundWarning(text);
  }
  return {};
}

int writeCheckText(std::ostream& out, const CheckFacts& facts,
                   const std::vector<std::string>& lastScreen) {
  CheckText(out, facts).writeSections(lastScreen);
  // A --skip-empty run with nothing to do counts as good, although it delivers nothing, unless the
  // inbound's set-up is at fault. In the other cases the status is 0 only when a run now would
  // deliver.
  if (facts.skipEmpty && facts.skipEmptyChangesNothing())
    return inboundSetUpFault(facts).empty() ? 0 : kCheckFindsFaultStatus;
  return facts.delivers() ? 0 : kCheckFindsFaultStatus;
}

}  // namespace kalder
