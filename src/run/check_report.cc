/*
 * Copies what a run announces into one CheckFacts, which the caller owns, and afterwards adds what
 * the disk holds. The observer methods store copies, also of the TIC record that arrives by
 * pointer. lookAtDisk belongs after them, since it works from the settings lines, the settings and
 * the outcome they stored; without settings it stops once the listed directory is known.
 */
#include "run/check_report.h"

#include <algorithm>
#include <utility>

#include "input/inbound_lister.h"
#include "input/tic_reader.h"
#include "platform/dos/dos_listing.h"
#include "platform/dos/dos_text.h"

namespace kalder {

namespace {

PathState stateOf(DosPaths& paths, std::string_view dosPath) {
  const DosPaths::Resolved resolved = paths.resolve(dosPath);
  PathState state{resolved.hostPath, PathState::Kind::Missing, resolved.failure};
  if (const auto info = paths.followedStat(resolved)) {
    state.kind = info->isDirectory() ? PathState::Kind::Directory
                 : info->isRegular() ? PathState::Kind::Regular
                                     : PathState::Kind::Other;
  }
  return state;
}

}  // namespace

std::string runLockRefusal(const FileError& error) {
  if (error.kind() == ErrorKind::Loop)
    return "it is a symbolic link, which a run never follows (" + error.text() + ")";
  return error.text();
}

std::string asciiText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    // The cast keeps bytes above 127 positive where char is signed; a negative value would index
    // kHex below zero. Byte 0x9A gives "\x9A": the shift yields 9, the mask yields 10, which is
    // the digit A.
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

void CheckReport::settingsLineRead(const SettingsLine& line) {
  facts_.settingsLines.push_back(line);
}

void CheckReport::settingsRead(const RunSettings& settings) { facts_.settings = settings; }

void CheckReport::seriesRotated(const SeriesRotation& rotation) { facts_.rotation = rotation; }

void CheckReport::areaTableLoaded(const AreaTable& areas) { facts_.areas = areas; }

void CheckReport::ticListLineRead(const TicListLine& line) {
  // The null test has to stand before waitsForHandOff, which gets the dereferenced record.
  if (!facts_.keepsEveryTicFile && (line.record == nullptr || !waitsForHandOff(*line.record)))
    return;
  CheckFacts::TicFile tic{line.text, std::nullopt, line.entryLines, line.areaTagFound};
  if (line.record != nullptr) tic.record = *line.record;
  facts_.ticFiles.push_back(std::move(tic));
}

void CheckReport::handedOn(const HandOffMove& move, const std::string& reason) {
  facts_.handedOn.push_back({move, reason});
}

void CheckReport::runEnded(const RunOutcome& outcome) { facts_.outcome = outcome; }

void CheckReport::lookAtDisk(DosPaths& hostPaths, DosPaths& runPaths) {
  CheckFacts& facts = facts_;
  facts.settingsFile = stateOf(hostPaths, kSettingsPath);
  facts.settingsPaths.clear();
  // A line that is no path still gets a default state, so that settingsPaths[i] belongs to
  // settingsLines[i]; the report indexes both lists with one number.
  for (const SettingsLine& line : facts.settingsLines)
    facts.settingsPaths.push_back(
        isPathLine(line.use) ? stateOf(hostPaths, trimTrailingBlanks(line.text)) : PathState{});
  // The inbound is listed as the listing command names it: the TIC files behind the inbound
  // directory, in the directory that path leads to.
  const std::string inbound = facts.settings ? facts.settings->InboundDirectory : std::string();
  std::string listed(splitLast(ticListPattern(inbound)).directory);
  if (listed.empty()) listed.push_back('.');  // the current directory
  facts.listedDirectory = stateOf(hostPaths, listed);
  if (!facts.settings) return;
  const RunSettings& settings = *facts.settings;
  facts.unlistableTicNames.clear();
  facts.inboundUnreadable = {};
  const std::vector<std::string>* held = nullptr;
  if (facts.listedDirectory.kind == PathState::Kind::Directory)
    facts.inboundUnreadable = hostPaths.names().names(facts.listedDirectory.hostPath, held);
  // The directory test is repeated because inboundUnreadable is also empty when names() was not
  // asked, and held would then still be null.
  if (facts.listedDirectory.kind == PathState::Kind::Directory && !facts.inboundUnreadable) {
    for (const std::string& name : *held)
      if (hasTicExtension(name) && !dosNameOf(name)) facts.unlistableTicNames.push_back(name);
    std::sort(facts.unlistableTicNames.begin(), facts.unlistableTicNames.end());
  }

  const PathState output = stateOf(hostPaths, settings.OutputDirectory);
  facts.outputUnwritable = {};
  facts.outputUnreadable = {};
  if (output.kind == PathState::Kind::Directory) {
    Directory* directory = nullptr;
    facts.outputUnwritable = hostPaths.names().directory(output.hostPath, directory);
    // mayChange is asked only after the directory opened without a failure, since the pointer is
    // null until then. Reading the names is tried separately: a directory may allow one and refuse
    // the other.
    if (!facts.outputUnwritable) facts.outputUnwritable = directory->mayChange();
    const std::vector<std::string>* names = nullptr;
    facts.outputUnreadable = hostPaths.names().names(output.hostPath, names);
  } else {
    // A path that is no directory counts as unreadable too. The failure of the look itself is
    // preferred to NotFound, because it tells more.
    facts.outputUnreadable = output.kind != PathState::Kind::Missing
                                 ? FileError::of(ErrorKind::NotDirectory)
                             : output.lookFailed ? output.lookFailed
                                                 : FileError::of(ErrorKind::NotFound);
  }

  facts.room.reset();
  if (!facts.outcome || !facts.outcome->copied()) return;
  const auto copy =
      runPaths.followedStat(runPaths.resolve(settings.OutputDirectory + "\\" + memberName(1)));
  // Without a copy to measure, room stays empty rather than zero, and copyDoesNotFit is then
  // false.
  if (!copy) return;
  CheckFacts::Room room;
  room.copySize = copy->size;
  Directory* opened = nullptr;
  // A failure of either call ends up in room.unknown. copyDoesNotFit tests that first, so a
  // freeBytes still at 0 is not taken for a full disk.
  room.unknown = runPaths.names().directory(runPaths.toHost(settings.OutputDirectory), opened);
  if (!room.unknown) room.unknown = opened->freeSpace(room.freeBytes);
  facts.room = room;
}

}  // namespace kalder
