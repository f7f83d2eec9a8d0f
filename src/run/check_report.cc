#include "run/check_report.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "output/entry_writer.h"
#include "platform/dos/dos_command_interpreter.h"
#include "platform/dos/dos_listing.h"
#include "platform/dos/dos_text.h"
#include "platform/dos/posix_text_files.h"
#include "platform/run_error.h"
#include "run/config_reader.h"
#include "run/run_driver.h"

namespace kalder {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kEntryPrefix = "    |";
// The rotation moves fms1.app to fms50.app on; with fms1.app to fms51.app all there, none moves.
constexpr int kFullSeries = 51;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string quoted(std::string_view text) { return "\"" + asciiText(text) + "\""; }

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

bool isPathLine(SettingsLineUse use) {
  return use == SettingsLineUse::InboundDirectory || use == SettingsLineUse::AreaFile ||
         use == SettingsLineUse::OutputDirectory;
}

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

bool isGoodWidth(std::string_view line) {
  for (int width = kMinDescriptionWidth; width <= kMaxDescriptionWidth; ++width)
    if (line == "DL" + std::to_string(width)) return true;
  return false;
}

// The name a listing line shows, as NAME.EXT.
std::string listedName(std::string_view listLine) {
  std::string name = trimTrailingBlanks(left(listLine, 8));
  std::string extension = trimTrailingBlanks(mid(listLine, 10, 3));
  return extension.empty() ? name : name + "." + extension;
}

// The number n of a host name fms<n>.app (any case), or 0.
int seriesNumber(std::string_view name) {
  const std::string upper = upperCase(name);
  if (!startsWith(upper, "FMS") || upper.size() < 8 || upper.substr(upper.size() - 4) != ".APP")
    return 0;
  const std::string digits = upper.substr(3, upper.size() - 7);
  if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits[0] == '0')
    return 0;
  return std::stoi(digits);
}

// Series members as ranges: "fms1.app to fms6.app, fms8.app"; numbers ascending.
std::string memberRanges(const std::vector<int>& numbers) {
  auto member = [](int n) { return "fms" + std::to_string(n) + ".app"; };
  std::string text;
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

std::string baseName(const std::string& hostPath) {
  return hostPath.substr(hostPath.rfind('/') + 1);
}

std::string errorName(int number) {
  static const std::map<int, std::string> kNames = {
      {dos_error::kIllegalFunctionCall, "illegal function call"},
      {dos_error::kOutOfMemory, "out of memory"},
      {dos_error::kSubscriptOutOfRange, "subscript out of range: more than 300 areas or lines"},
      {dos_error::kOutOfStringSpace, "out of string space"},
      {dos_error::kDeviceFault, "device fault"},
      {dos_error::kBadFileNumber, "bad file name or number"},
      {dos_error::kFileNotFound, "file not found"},
      {dos_error::kFileAlreadyOpen, "file already open"},
      {dos_error::kDeviceIoError, "device I/O error"},
      {dos_error::kDiskFull, "disk full"},
      {dos_error::kInputPastEnd, "input past end of file: an empty file"},
      {dos_error::kBadFileName, "bad file name"},
      {dos_error::kTooManyFiles, "too many files"},
      {dos_error::kPermissionDenied, "permission denied"},
      {dos_error::kPathFileAccessError, "path/file access error"},
      {dos_error::kPathNotFound, "path not found"},
  };
  auto found = kNames.find(number);
  return found == kNames.end() ? "an unidentified DOS error" : found->second;
}

// A word as a shell takes it: as it is when it holds no character a shell treats specially, else
// in single quotes.
std::string shellWord(const std::string& word) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+:,@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string quotedWord = "'";
  for (char c : word) quotedWord += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quotedWord + "'";
}

// The owner of directory, as a login name or "#" and the user id, when root makes the dry run
// there and the directory belongs to another user; empty otherwise.
std::string otherOwner(FileSystem& host, const std::string& directory,
                       const CheckOptions& options) {
  if (options.user != 0) return {};
  std::unique_ptr<Directory> here;
  FileInfo info;
  if (host.openDirectory(directory, here) || here->stat(".", Follow::Links, info) ||
      info.owner == 0)
    return {};
  std::string name = options.userName != nullptr ? options.userName(info.owner) : std::string();
  return name.empty() ? "#" + std::to_string(info.owner) : name;
}

}  // namespace

LockProbe probeRunLock(FileSystem& host, const std::string& directory,
                       const std::string& lockName) {
  std::unique_ptr<Directory> here;
  if (FileError error = host.openDirectory(directory, here))
    return {LockProbe::Found::Refused, error};
  std::unique_ptr<HeldLock> none;
  const FileError error = here->lock(lockName, LockMode::Probe, none);
  if (!error) return {LockProbe::Found::Free, {}};
  if (error.kind() == ErrorKind::WouldBlock) return {LockProbe::Found::Held, {}};
  if (error.kind() != ErrorKind::NotFound) return {LockProbe::Found::Refused, error};
  // A run creates the missing lock file, where the directory lets it.
  if (FileError refused = here->mayChange()) return {LockProbe::Found::Refused, refused};
  return {LockProbe::Found::Missing, {}};
}

std::string asciiText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126) {
      text += c;
    } else {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  return text;
}

CheckReport::CheckReport(DosPaths& hostPaths, TicNames names, bool skipEmpty)
    : hostPaths_(hostPaths), names_(names), skipEmpty_(skipEmpty) {}

void CheckReport::settingsLineRead(int number, const std::string& text, int kept,
                                   SettingsLineUse use) {
  settingsLines_.push_back({number, text, kept, use});
}

void CheckReport::settingsRead(const RunSettings& settings) { settings_ = settings; }

void CheckReport::areaTableLoaded(const AreaTable& areas) { areas_ = areas; }

void CheckReport::ticListLineRead(const std::string& listLine, const TicRecord* record,
                                  const std::vector<std::string>& entryLines) {
  TicFile tic{listLine, std::nullopt, entryLines, false};
  if (record != nullptr) {
    tic.record = *record;
    // The run has looked this tag up already, so the lookup cannot fail here.
    if (!entryLines.empty() && areas_)
      tic.unknownTag = findAreaCode(*areas_, record->AreaTag).empty();
  }
  ticFiles_.push_back(std::move(tic));
}

void CheckReport::handedOn(const HandOffMove& move, const std::string& reason) {
  handedOn_.push_back({move, reason});
}

void CheckReport::runEnded(const RunOutcome& outcome) { outcome_ = outcome; }

void CheckReport::lockProbed(const std::string& lockName, const LockProbe& probe) {
  lockName_ = lockName;
  lock_ = probe;
}

bool CheckReport::runEndsBeforeItStarts() const { return lock_.found == LockProbe::Found::Refused; }

bool CheckReport::skipEmptyChangesNothing() const {
  return !runEndsBeforeItStarts() && outcome_ && outcome_->yieldsNoEntry();
}

void CheckReport::madeByRootForOwner(const std::string& owner) { rootInDirectoryOf_ = owner; }

void CheckReport::measureDelivery(DosPaths& runPaths) {
  if (!outcome_ || !outcome_->copied || !settings_) return;
  const std::string& directory = settings_->OutputDirectory;
  const auto copy = runPaths.followedStat(runPaths.resolve(directory + "\\fms1.app"));
  if (!copy) return;
  Delivery delivery;
  delivery.size = copy->size;
  Directory* opened = nullptr;
  delivery.freeError = runPaths.names().directory(runPaths.toHost(directory), opened);
  if (!delivery.freeError) delivery.freeError = opened->freeSpace(delivery.freeBytes);
  delivery_ = delivery;
}

std::string CheckReport::hostState(const std::string& dosPath, bool directory,
                                   std::string* fault) const {
  const DosPaths::Resolved resolved = hostPaths_.resolve(dosPath);
  const std::string shown = resolved.hostPath.empty() ? "(no path)" : asciiText(resolved.hostPath);
  const auto info = hostPaths_.followedStat(resolved);
  std::string state;
  std::string wrong = directory ? "is not a directory" : "is not a file";
  if (!info) {
    state = "missing";
    wrong = "does not exist";
  } else if (info->isDirectory()) {
    state = directory ? "a directory" : "a directory, not a file";
    if (directory) wrong.clear();
  } else if (info->isRegular()) {
    state = directory ? "a file, not a directory" : "a file";
    if (!directory) wrong.clear();
  } else {
    state = directory ? "not a directory" : "not a regular file";
  }
  if (fault != nullptr) *fault = wrong;
  return shown + " (" + state + ")";
}

int CheckReport::write(std::ostream& out, const std::vector<ShadowFileSystem::Change>& changes,
                       const std::vector<std::string>& lastScreen) const {
  out << "KALDER dry run in " << asciiText(hostPaths_.currentDirectory())
      << ": nothing has been changed.\n"
      << "Bytes that are not printable ASCII are shown as \\xNN.\n";
  writeSettings(out);
  writeAreas(out);
  writeSeries(out, changes);
  writeInbound(out);
  writeEnd(out, lastScreen);
  if (skipEmpty_ && skipEmptyChangesNothing()) return 0;
  return delivers() ? 0 : kCheckFindsFaultStatus;
}

void CheckReport::writeLock(std::ostream& out) const {
  out << "  run lock " << asciiText(lockName_) << ": ";
  switch (lock_.found) {
    case LockProbe::Found::Free:
      out << "free: a run takes it now\n";
      break;
    case LockProbe::Found::Missing:
      out << "missing: a run creates it\n";
      break;
    case LockProbe::Found::Held:
      out << "held by a run that is going now: a run waits for it (with --no-wait, does "
             "nothing)\n";
      break;
    case LockProbe::Found::Refused:
      out << "a run cannot lock it: " << lock_.error.text() << "\n";
      break;
  }
}

void CheckReport::writeSettings(std::ostream& out) const {
  out << "\n1. Settings " << kSettingsPath << ": " << hostState(kSettingsPath, false) << "\n";
  if (runEndsBeforeItStarts()) {
    out << "  not read: the run ends before it starts (see the verdict)\n";
    writeLock(out);
    writeSettingsWarnings(out);
    return;
  }
  int comments = 0;
  for (const SettingsLine& line : settingsLines_) {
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
        how = pathName(line.use) + " -> " + hostState(text, true);
        break;
      case SettingsLineUse::AreaFile:
        how = pathName(line.use) + " -> " + hostState(text, false);
        break;
      case SettingsLineUse::ReverseOption:
        how = text == "REVERSE" ? "REVERSE: continuation lines before the first line"
                                : "begins with REV but is not REVERSE: normal order";
        break;
      case SettingsLineUse::NoOption:
        how = "neither REVERSE nor a DL option: the width comes on the next kept line";
        break;
      case SettingsLineUse::WidthOption:
        how = isGoodWidth(text) ? "description width " + text.substr(2)
                                : "not DL40 to DL46: no description width";
        break;
      case SettingsLineUse::EndLine:
        how = "begins with END: the reading ends here";
        break;
      default:
        how = "after the last setting: not used";
        break;
    }
    out << "  " << lineLabel(line.number)
        << (line.kept > 0 ? ", kept " + std::to_string(line.kept) : std::string(", ignored"))
        << ": " << quoted(text) << " " << how << "\n";
  }
  out << "  " << comments << " comment line(s) (starting with \";\")\n";
  writeLock(out);
  writeSettingsWarnings(out);
}

void CheckReport::addPathWarnings(const SettingsLine& line,
                                  std::vector<std::string>& warnings) const {
  const std::string text = trimTrailingBlanks(line.text);
  if (!isPathLine(line.use) || text.empty()) return;
  const std::string at = lineLabel(line.number) + ": ";
  std::string fault;
  const std::string state = hostState(text, line.use != SettingsLineUse::AreaFile, &fault);
  if (!fault.empty()) {
    warnings.push_back(at + pathName(line.use) + " " + quoted(text) + " " + fault + ": " + state);
    return;
  }
  if (line.use != SettingsLineUse::OutputDirectory) return;
  Directory* directory = nullptr;
  FileError refused = hostPaths_.names().directory(hostPaths_.toHost(text), directory);
  if (!refused) refused = directory->mayChange();
  if (refused)
    warnings.push_back(at + "this user cannot write in the output directory " + quoted(text) +
                       ": " + refused.text());
}

void CheckReport::addRunWarnings(std::vector<std::string>& warnings) const {
  if (lock_.found == LockProbe::Found::Held)
    warnings.push_back(asciiText(lockName_) + ": a run is going now: this report may be overtaken");
  if (lock_.found == LockProbe::Found::Refused)
    warnings.push_back(asciiText(lockName_) + ": a run cannot lock it (" + lock_.error.text() +
                       ") and ends before it starts");
  if (!rootInDirectoryOf_.empty()) {
    const std::string directory = hostPaths_.currentDirectory();
    warnings.push_back("made by root, who passes every permission check: " + asciiText(directory) +
                       " belongs to " + asciiText(rootInDirectoryOf_) +
                       ", whose runs may be refused what this one is not; check as them: " +
                       asciiText("sudo -u " + shellWord(rootInDirectoryOf_) +
                                 " kalder --check -C " + shellWord(directory)));
  }
}

void CheckReport::writeSettingsWarnings(std::ostream& out) const {
  std::vector<std::string> warnings;
  for (const SettingsLine& line : settingsLines_) {
    if (line.kept == 0) continue;
    const std::string text = trimTrailingBlanks(line.text);
    const std::string at = lineLabel(line.number) + ": ";
    if (startsWith(text, "#"))
      warnings.push_back(at + "begins with \"#\" and is taken as " + keptLineName(line.kept) +
                         ": only \";\" starts a comment");
    if (text.empty())
      warnings.push_back(at + "is empty and is taken as " + keptLineName(line.kept));
    if (text.find(kByteOrderMark) != std::string::npos)
      warnings.push_back(at + "holds a byte-order mark (\\xEF\\xBB\\xBF), taken as part of " +
                         keptLineName(line.kept) + "; save the file without it");
    if (line.use == SettingsLineUse::EndLine && line.kept == 1)
      warnings.push_back(at +
                         "the title begins with \"END\", which ends the reading: no setting "
                         "is taken");
    else if (line.use == SettingsLineUse::EndLine && line.kept <= 5)
      warnings.push_back(at + keptLineName(line.kept) +
                         " begins with \"END\", which ends the reading before the width");
    if (isPathLine(line.use)) {
      if (text.find('\t') != std::string::npos)
        warnings.push_back(at + "a tab in " + pathName(line.use) + " " + quoted(text));
      if (text.find(' ') != std::string::npos)
        warnings.push_back(at + "a blank in " + pathName(line.use) + " " + quoted(text));
    }
    if (line.use == SettingsLineUse::InboundDirectory && !text.empty() &&
        !isSeparator(text.back()) && !(text.size() == 2 && hasDrive(text)))
      warnings.push_back(at + "the inbound directory " + quoted(text) +
                         " does not end with \"\\\": file names are put right behind it, as in " +
                         quoted(text + "TK000001.TIC"));
    if (line.use == SettingsLineUse::WidthOption && !isGoodWidth(text))
      warnings.push_back(at + quoted(text) + " is not DL40 to DL46 (upper case, no blank)");
    if (line.use == SettingsLineUse::ReverseOption && text != "REVERSE")
      warnings.push_back(at + quoted(text) + " is not exactly REVERSE: the order stays normal");
    const std::string loose = looseForm(text);
    if (line.use == SettingsLineUse::NoOption &&
        (startsWith(loose, "DL") || startsWith(loose, "REV")))
      warnings.push_back(at + quoted(text) +
                         " is not exactly REVERSE or DL40 to DL46 (upper case, no blank): it is "
                         "passed over");
    addPathWarnings(line, warnings);
  }
  addRunWarnings(warnings);
  for (const std::string& warning : warnings) out << "  warning: " << warning << "\n";
  if (warnings.empty()) out << "  no warnings\n";
}

void CheckReport::writeAreas(std::ostream& out) const {
  const std::string path = settings_ ? settings_->AreaFilePath : std::string();
  out << "\n2. Area file " << asciiText(path) << "\n";
  if (!areas_) {
    out << "  not read: the run ends before it (see the verdict)\n";
    return;
  }
  const int slots = std::min(areas_->AreaCount, kAreaSlotCount);
  int withCode = 0;
  std::map<std::string, std::vector<int>> slotsOfTag;
  std::vector<std::string> warnings;
  for (int k = 1; k <= slots; ++k) {
    const AreaSlot& slot = areas_->slot(k);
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
  out << "  " << areas_->AreaCount << " area(s), " << withCode << " with a code\n";
  if (areas_->AreaCount > kAreaSlotCount)
    warnings.push_back("more than " + std::to_string(kAreaSlotCount) +
                       " areas: a tag not found before area 300 ends the run with error 9");
  for (const std::string& warning : warnings) out << "  warning: " << warning << "\n";
}

FileError CheckReport::seriesMembers(std::vector<int>& members) const {
  members.clear();
  const DosPaths::Resolved directory = hostPaths_.resolve(settings_->OutputDirectory);
  const auto info = hostPaths_.followedStat(directory);
  if (!info) return {ErrorKind::NotFound, ENOENT};
  if (!info->isDirectory()) return {ErrorKind::NotDirectory, ENOTDIR};
  const std::vector<std::string>* names = nullptr;
  if (FileError error = hostPaths_.names().names(directory.hostPath, names)) return error;
  for (const std::string& name : *names) {
    const int n = seriesNumber(name);
    FileInfo member;
    if (n > 0 && !hostPaths_.names().stat(directory.hostPath, name, Follow::Links, member) &&
        member.isRegular())
      members.push_back(n);
  }
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return {};
}

void CheckReport::writeSeries(std::ostream& out,
                              const std::vector<ShadowFileSystem::Change>& changes) const {
  const std::string directory = settings_ ? settings_->OutputDirectory : std::string();
  out << "\n3. The series in the output directory " << asciiText(directory) << "\n";
  if (!settings_ || settings_->DescriptionWidth == 0 || handOffRefused()) {
    out << "  not rotated: the run ends before it (see the verdict)\n";
    return;
  }
  std::vector<int> members;
  const FileError unread = seriesMembers(members);
  std::vector<int> gaps;
  for (int n = 1; !members.empty() && n < members.back(); ++n)
    if (!std::binary_search(members.begin(), members.end(), n)) gaps.push_back(n);
  if (unread)
    out << "  the output directory cannot be read: " << unread.text() << "\n";
  else
    out << "  present: " << memberRanges(members) << "\n";
  if (!gaps.empty()) out << "  gaps: " << memberRanges(gaps) << "\n";

  // The rotation only ever renames fms<n>.app to fms<n+1>.app.
  const std::string hostDirectory = hostPaths_.toHost(directory);
  std::set<int> moved;
  for (const ShadowFileSystem::Change& change : changes) {
    if (change.kind != ShadowFileSystem::Change::Kind::Rename) continue;
    if (hostParent(change.path) != hostDirectory) continue;
    if (const int n = seriesNumber(baseName(change.path)); n > 0) moved.insert(n);
  }
  std::vector<int> blocked;
  std::vector<int> refused;
  for (int n : members) {
    if (n >= kFullSeries || moved.count(n) != 0) continue;
    (std::binary_search(members.begin(), members.end(), n + 1) ? blocked : refused).push_back(n);
  }
  out << "  the rotation renames, each to the next number: "
      << memberRanges(std::vector<int>(moved.begin(), moved.end())) << "\n";
  if (!blocked.empty())
    out << "  not renamed, the next number is taken: " << memberRanges(blocked) << "\n";
  if (!refused.empty())
    out << "  not renamed, the rename is refused: " << memberRanges(refused) << "\n";
  if (delivery_ && delivery_->freeError) {
    out << "  the room on the output directory's file system is not known: "
        << delivery_->freeError.text() << "\n";
  } else if (delivery_) {
    out << "  the copy takes " << delivery_->size << " bytes; the output directory's file "
        << "system has " << delivery_->freeBytes << " bytes free\n";
    if (deliveryDoesNotFit())
      out << "  warning: the copy of " << delivery_->size << " bytes does not fit in the "
          << delivery_->freeBytes << " bytes free on the output directory's file system\n";
  }
  out << deliveryLine(unread ? nullptr : &members, moved) << "\n";
}

std::string CheckReport::deliveryLine(const std::vector<int>* members,
                                      const std::set<int>& moved) const {
  const std::string entryFile = kEntryFilePath;
  if (outcome_ && outcome_->copied) {
    if (deliveryDoesNotFit())
      return "  the copy of " + entryFile +
             " as the new fms1.app does not fit (see the warning): nothing is delivered";
    const std::string room = members != nullptr ? "  the series has room: " : "  ";
    if (outcome_->counters.TicFilesProcessed == 0)
      return room + entryFile + " is copied as the new fms1.app without an entry";
    return room + entryFile + " is delivered as the new fms1.app";
  }
  if (!outcome_ || outcome_->end != RunOutcome::End::Summary)
    return "  nothing is delivered: the run ends before the delivery (see the verdict)";
  if (members != nullptr) {
    bool full = members->size() >= kFullSeries;
    for (int n = 1; full && n <= kFullSeries; ++n)
      full = std::binary_search(members->begin(), members->end(), n);
    if (full)
      return "  the series is full (fms1.app to fms51.app): fms1.app stays and nothing is "
             "delivered";
    if (!members->empty() && members->front() == 1 && moved.count(1) == 0)
      return "  fms1.app stays: nothing is delivered";
  }
  return "  nothing is delivered: " + entryFile + " is not copied (see the end of the run)";
}

void CheckReport::writeInbound(std::ostream& out) const {
  const std::string inbound = settings_ ? settings_->InboundDirectory : std::string();
  std::string listed(splitLast(inbound + "*.tic").directory);
  if (listed.empty()) listed = ".";
  out << "\n4. The inbound " << asciiText(inbound) << ": listed as " << asciiText(inbound + "*.tic")
      << " in " << hostState(listed, true) << "\n";
  if (!outcome_ || (ticFiles_.empty() && outcome_->end != RunOutcome::End::Summary)) {
    out << "  not read: the run ends before it (see the verdict)\n";
    return;
  }
  int named = 0;
  for (const TicFile& tic : ticFiles_) {
    const std::string name = asciiText(listedName(tic.listLine));
    if (!tic.record) {
      if (namesTicFile(tic.listLine, TicNames::AnyTic)) {
        out << "  " << name << "  skipped: its name does not begin with TK (--all-tic reads it)\n";
      }
      continue;
    }
    ++named;
    const TicRecord& record = *tic.record;
    out << "  " << name;
    if (!record.AreaTag.empty()) out << "  area " << asciiText(record.AreaTag);
    if (record.fileLineSeen) out << "  file " << asciiText(record.FileName);
    if (!tic.entryLines.empty()) {
      out << ": an entry";
      if (tic.unknownTag)
        out << "; the area tag " << quoted(record.AreaTag) << " is not in the area file: code ...";
      out << "\n";
      for (const std::string& line : tic.entryLines) out << kEntryPrefix << asciiText(line) << "\n";
    } else {
      out << ": no entry: " << noEntryReason(record) << "\n";
    }
  }
  // Names the DOS listing cannot hold never reach the TIC list.
  const DosPaths::Resolved directory = hostPaths_.resolve(listed);
  const std::vector<std::string>* held = nullptr;
  if (!hostPaths_.names().names(directory.hostPath, held)) {
    std::vector<std::string> names = *held;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      if (name.size() > 4 && upperCase(name.substr(name.size() - 4)) == ".TIC" && !dosNameOf(name))
        out << "  " << asciiText(name) << "  skipped: a name no DOS listing holds\n";
  }
  out << "  " << named << " TIC file(s) read\n";
  if (outcome_->end == RunOutcome::End::Error)
    out << "  the run ends here with error " << outcome_->errorNumber << " ("
        << errorName(outcome_->errorNumber) << "): " << asciiText(outcome_->errorPath) << "\n";
}

bool CheckReport::deliveryDoesNotFit() const {
  return delivery_ && !delivery_->freeError && delivery_->size > delivery_->freeBytes;
}

bool CheckReport::delivers() const {
  return !runEndsBeforeItStarts() && outcome_ && outcome_->delivered() && !deliveryDoesNotFit();
}

std::string CheckReport::missingWidthCause() const {
  for (const SettingsLine& line : settingsLines_)
    if (line.use == SettingsLineUse::WidthOption)
      return lineLabel(line.number) + " " + quoted(trimTrailingBlanks(line.text)) +
             " is not DL40 to DL46";
  for (const SettingsLine& line : settingsLines_)
    if (line.use == SettingsLineUse::EndLine)
      return lineLabel(line.number) + " begins with END before any DL option";
  for (const SettingsLine& line : settingsLines_)
    if (line.use == SettingsLineUse::NoOption)
      return lineLabel(line.number) + " " + quoted(trimTrailingBlanks(line.text)) +
             " is neither REVERSE nor a DL option, and no DL option follows it";
  const int kept = settingsLines_.empty()
                       ? 0
                       : std::max_element(settingsLines_.begin(), settingsLines_.end(),
                                          [](const SettingsLine& a, const SettingsLine& b) {
                                            return a.kept < b.kept;
                                          })
                             ->kept;
  return "the settings file ends after kept line " + std::to_string(kept) +
         ", before the DL option";
}

std::string CheckReport::verdict() const {
  if (runEndsBeforeItStarts())
    return "a run now ends before it starts: cannot lock " + asciiText(lockName_) + ": " +
           lock_.error.text();
  if (!outcome_) return "the run did not end";
  const RunOutcome& end = *outcome_;
  switch (end.end) {
    case RunOutcome::End::MissingWidth:
      return "a run now ends with the description-length report: " + missingWidthCause();
    case RunOutcome::End::Error: {
      std::string where = asciiText(end.errorPath);
      if (end.errorNumber == dos_error::kFileNotFound && end.openPhase == OpenPhase::SettingsFile)
        where = "the settings file " + where;
      if (end.errorNumber == dos_error::kFileNotFound && end.openPhase == OpenPhase::AreaFile)
        where = "the area file " + where;
      return "a run now ends with the report of error " + std::to_string(end.errorNumber) + " (" +
             errorName(end.errorNumber) + "): " + where;
    }
    case RunOutcome::End::HandOffRefused:
      return "a run now goes no further than the settings (exit status 1): " +
             asciiText(end.handOffRefusal);
    case RunOutcome::End::Summary:
      break;
  }
  const std::string entries = std::to_string(end.counters.TicFilesProcessed) + " entr" +
                              (end.counters.TicFilesProcessed == 1 ? "y" : "ies");
  // Where no TIC file yields an entry, a run with --skip-empty changes nothing instead.
  const std::string noEntry = skipEmpty_ ? "with --skip-empty a run now changes nothing: "
                                         : "a run now ends with the failure form: ";
  if (end.counters.TicFilesAvailable == 0)
    return noEntry + "the inbound's listing names no TIC file";
  if (end.counters.TicFilesProcessed == 0)
    return noEntry + "none of the " + std::to_string(end.counters.TicFilesAvailable) +
           " TIC file(s) yields an entry";
  if (!end.copied)
    return "a run now writes " + entries + " but does not deliver them to " +
           asciiText(settings_->OutputDirectory) + " (see the screen above)";
  if (deliveryDoesNotFit())
    return "a run now writes " + entries + " but does not deliver them to " +
           asciiText(settings_->OutputDirectory) + ": the copy of " +
           std::to_string(delivery_->size) + " bytes does not fit in the " +
           std::to_string(delivery_->freeBytes) + " bytes free there";
  return "a run now delivers " + entries + " to " + asciiText(settings_->OutputDirectory) +
         " as fms1.app";
}

void CheckReport::writeHandOff(std::ostream& out) const {
  if (!handOff_ || !outcome_ || outcome_->end != RunOutcome::End::Summary) return;
  out << "  the hand-off to " << asciiText(*handOff_) << ":";
  if (handedOn_.empty()) out << " nothing is moved";
  out << "\n";
  for (const HandedOn& handed : handedOn_) {
    const HandOffMove& move = handed.move;
    if (move.result != HandOffMove::Result::Moved) {
      out << "  " << asciiText(move.failureLine()) << "\n";
      continue;
    }
    out << "    " << asciiText(move.ticName);
    if (move.fileName.empty())
      out << " is moved there alone";
    else
      out << " and " << asciiText(move.fileName) << " are moved there";
    if (!handed.reason.empty()) out << ", without an entry: " << asciiText(handed.reason);
    out << "\n";
  }
}

void CheckReport::writeEnd(std::ostream& out, const std::vector<std::string>& lastScreen) const {
  out << "\n5. The end of the run\n";
  if (outcome_ && outcome_->end == RunOutcome::End::Summary) {
    out << "  the last screen:\n";
    for (const std::string& line : lastScreen)
      out << (line.empty() ? "" : "    " + asciiText(line)) << "\n";
  }
  out << (skipEmptyChangesNothing()
              ? "  with --skip-empty a run now changes nothing\n"
              : "  with --skip-empty a run now does the same as without it\n");
  writeHandOff(out);
  out << "Verdict: " << verdict() << "\n";
}

DryRun::DryRun(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
               Clock& clock, TicNames names, bool skipEmpty, const HandOffSettings& handOff)
    : shadow_(host),
      shadowNames_(shadow_),
      paths_(hostRoot, currentDirectory, shadowNames_),
      hostNames_(host),
      hostPaths_(hostRoot, currentDirectory, hostNames_),
      clock_(clock),
      files_(paths_),
      commands_(paths_, console_),
      names_(names),
      report_(hostPaths_, names, skipEmpty) {
  if (handOff.given) {
    handOff_.emplace(paths_, *handOff.given, handOff.hostPath);
    report_.handsOffTo(*handOff.given);
  }
}

int DryRun::run(bool keepsLog, std::ostream& errorOutput) {
  Platform platform{console_, clock_, files_, commands_};
  RunOptions options;
  options.ticNames = names_;
  options.observer = &report_;
  options.keepsLog = keepsLog;
  if (handOff_) options.handOff = &*handOff_;
  // What the run says on standard error (its wait for the output directory, which the dry run's
  // file system only tries) reaches the user only when the run could not start. A run that
  // cannot use its hand-off directory ends with status 1 too: that is the report's verdict.
  std::ostringstream runErrors;
  if (runKalder(platform, runErrors, options) == 0 || report_.handOffRefused()) return 0;
  errorOutput << runErrors.str();
  return 1;
}

bool DryRun::passBeforeSkipEmptyRun() {
  // A run without a log cannot fail to start, so nothing is said on standard error.
  std::ostringstream none;
  run(false, none);
  return report_.skipEmptyChangesNothing();
}

int DryRun::writeReport(File& out, std::ostream& errorOutput) const {
  std::ostringstream text;
  const int status = report_.write(text, shadow_.changes(), console_.lines());
  if (FileError error = writeAll(out, text.str())) {
    errorOutput << "kalder: cannot write the report: " << error.text() << "\n";
    return 1;
  }
  return status;
}

int checkKalder(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
                Clock& clock, const CheckOptions& options, File& out, std::ostream& errorOutput) {
  DryRun dry(host, hostRoot, currentDirectory, clock, options.ticNames, options.skipEmpty,
             {options.handOff, options.handOffHostPath});
  CheckReport& report = dry.report();
  report.lockProbed(options.lockName, probeRunLock(host, currentDirectory, options.lockName));
  report.madeByRootForOwner(otherOwner(host, currentDirectory, options));
  // A run that cannot take the lock ends before it reads anything.
  if (!report.runEndsBeforeItStarts()) {
    if (dry.run(true, errorOutput) != 0) return 1;
    report.measureDelivery(dry.runPaths());
  }
  return dry.writeReport(out, errorOutput);
}

}  // namespace kalder
