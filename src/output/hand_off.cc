#include "output/hand_off.h"

#include <boost/crc.hpp>
#include <cstdio>
#include <utility>

#include "input/inbound_lister.h"
#include "output/hand_off_journal.h"
#include "platform/dos/dos_listing.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

constexpr const char* kRefusalHead = "kalder: cannot use the hand-off directory ";

std::string hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// Whether the TIC file's kind says that its file is there: the file an entry describes, and the
// files of the kinds that can never yield one.
bool describesFileThere(const TicRecord& record) {
  switch (record.noEntry) {
    case NoEntry::None:
    case NoEntry::TooLarge:
      return true;
    case NoEntry::UnlistableName:
      return record.namedFileThere;
    default:
      return false;
  }
}

}  // namespace

std::string HandOffMove::failureLine() const {
  switch (result) {
    case Result::NameHeld:
      return nameHeldLine(failedName);
    case Result::Refused:
      return failedMoveLine(failedName, error);
    case Result::StaysWith:
      return "  " + ticName + " stays in the inbound with " + withFileOf + ", whose file it names";
    default:
      return {};
  }
}

std::string HandOffMove::line(const std::string& reason) const {
  if (result != Result::Moved) return failureLine();
  if (reason.empty()) return {};
  return "  " + ticName + " handed on without an entry: " + reason;
}

std::string waitingLine(const TicRecord& record) {
  return "  " + record.ticHostName + " waits: " + record.holdReason;
}

std::string HandOff::handedOnLine(int count) const {
  return "  " + std::to_string(count) + " TIC file(s) handed on to " + given_;
}

HandOff::HandOff(DosPaths& paths, std::string given, std::string hostDirectory, CrcMemo* memo)
    : paths_(paths),
      given_(std::move(given)),
      hostDirectory_(std::move(hostDirectory)),
      memo_(memo) {}

DosPaths::Resolved HandOff::inbound() {
  const std::string pattern = ticListPattern(inboundDirectory_);
  const std::string_view listed = splitLast(pattern).directory;
  return paths_.resolve(listed.empty() ? std::string_view(".") : listed);
}

std::string HandOff::refusal(const std::string& inboundDirectory,
                             const std::string& outputDirectory) {
  inboundDirectory_ = inboundDirectory;
  const DosPaths::Resolved resolved = inbound();
  inboundHost_ = resolved.hostPath;
  const std::optional<FileInfo> in = paths_.followedStat(resolved);
  if (!in || !in->isDirectory()) return {};
  FileInfo out;
  if (FileError error = paths_.names().stat(hostDirectory_, ".", Follow::Links, out))
    return error.text();
  if (!out.sameVolumeAs(*in)) return "it is not on the inbound's file system";
  if (out.sameFileAs(*in)) return "it is the inbound";
  const std::optional<FileInfo> series =
      paths_.followedStat(paths_.resolve(inDirectory(outputDirectory, ".")));
  if (series && series->sameFileAs(out)) return "it is the output directory";
  Directory* directory = nullptr;
  FileError refused = paths_.names().directory(hostDirectory_, directory);
  if (!refused) refused = directory->mayChange();
  if (refused) return "it is not writable";
  return {};
}

std::string HandOff::refusalLine(const std::string& reason) const {
  return kRefusalHead + given_ + ": " + reason;
}

DirectoryLock HandOff::lock(LockMode mode, std::unique_ptr<HeldLock>& held) {
  held.reset();
  Directory* directory = nullptr;
  if (paths_.names().directory(hostDirectory_, directory)) return DirectoryLock::None;
  const FileError error = directory->lockDirectory(DirectoryRole::HandOff, mode, held);
  if (error.kind() == ErrorKind::WouldBlock) return DirectoryLock::Busy;
  if (error) return DirectoryLock::None;
  paths_.names().forgetNames(hostDirectory_);
  return DirectoryLock::Held;
}

FileError HandOff::heldSpelling(const std::string& name, std::optional<std::string>& spelling) {
  spelling.reset();
  std::optional<FileType> type;
  FileError error = paths_.names().listedType(hostDirectory_, name, type);
  if (!error) {
    spelling = name;
    return {};
  }
  if (error.kind() != ErrorKind::NotFound) return error;
  return paths_.names().otherSpelling(hostDirectory_, name, spelling);
}

bool HandOff::heldByName(TicRecord& record, const std::string& fileName) {
  for (const std::string* name : {&std::as_const(record.ticHostName), &fileName}) {
    if (name->empty()) continue;
    std::optional<std::string> spelling;
    if (FileError error = heldSpelling(*name, spelling)) {
      record.holdReason = "the hand-off directory cannot be read: " + error.text();
      record.holdFailed = true;
    } else if (spelling) {
      record.holdReason = "the hand-off directory still holds " + *spelling;
    } else {
      continue;
    }
    record.noEntry = NoEntry::HandOffHolds;
    return true;
  }
  return false;
}

FileError HandOff::crcOf(const DosPaths::Resolved& file, FileFacts& facts) {
  if (facts.crc) return {};
  const CrcMemo::key_type key{facts.id.volume, facts.id.file, facts.size};
  if (memo_ != nullptr) {
    if (auto known = memo_->find(key); known != memo_->end()) {
      facts.crc = known->second;
      return {};
    }
  }
  // A file the listing found regular opens without a look of its own.
  std::unique_ptr<File> opened;
  std::optional<FileInfo> listed;
  FileError error =
      paths_.names().open(file.directory, file.name, FileAccess::Read, opened, &listed);
  boost::crc_32_type crc;
  static constexpr size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (size_t got = 1; !error && got > 0;) {
    error = opened->read(block.get(), kBlock, got);
    if (!error) crc.process_bytes(block.get(), got);
  }
  if (!error) {
    facts.crc = crc.checksum();
    if (memo_ != nullptr) memo_->emplace(key, *facts.crc);
  }
  return error;
}

bool HandOff::heldAsNotItsFile(TicRecord& record, const DosPaths::Resolved& file,
                               FileFacts& facts) {
  const std::string notItsFile = file.name + " is not its file (its ";
  if (record.sizeLine && *record.sizeLine != facts.size) {
    record.holdReason = notItsFile + "size is " + std::to_string(facts.size) +
                        " bytes, the TIC file says " + std::to_string(*record.sizeLine) + ")";
  } else if (record.crcLine && facts.size < kListableSize) {
    // A file too large for a listing is judged by its size alone: it never yields an entry.
    if (FileError error = crcOf(file, facts)) {
      holdForFailure(record, file.name + " cannot be read: " + error.text());
      return true;
    }
    if (*facts.crc == *record.crcLine) return false;
    record.holdReason = notItsFile + "CRC-32 is " + hex8(*facts.crc) + ", the TIC file says " +
                        hex8(*record.crcLine) + ")";
  } else {
    return false;
  }
  record.noEntry = NoEntry::NotItsFile;
  return true;
}

void HandOff::holdForFailure(TicRecord& record, std::string reason) {
  record.noEntry = NoEntry::NotItsFile;
  record.holdReason = std::move(reason);
  record.holdFailed = true;
}

void HandOff::checkTicFile(TicRecord& record) {
  // Its name as the directory's reading holds it: no look at the file is needed.
  record.ticHostName = paths_.resolve(record.TicPath, DosPaths::Look::Type).name;
  DosPaths::Resolved file;
  if (!record.NamedFilePath.empty()) file = paths_.resolve(record.NamedFilePath);
  // The file's name is the one found in the inbound, else the name as the file line gives it.
  if (heldByName(record, file.name)) return;
  if (!describesFileThere(record)) return;
  // A file an earlier TIC file of the run took is judged by what that one learnt of it: the
  // file is looked at and read once.
  if (auto taken = takenFiles_.find(file.hostPath); taken != takenFiles_.end()) {
    Taker& taker = taken->second;
    // Another file than its own, or one that cannot be read: it waits.
    if (taker.facts && heldAsNotItsFile(record, file, *taker.facts)) return;
    record.noEntry = NoEntry::FileTaken;
    record.holdReason = "its file went with " + taker.ticName;
    record.fileTakenBy = taker.ticPath;
    return;
  }
  FileInfo info;
  FileError failed = file.failure;
  if (!failed && file.found) {
    info = *file.found;
    if (info.isLink()) failed = paths_.names().stat(file.directory, file.name, Follow::Links, info);
  }
  if (failed && failed.kind() != ErrorKind::NotFound) {
    holdForFailure(record, file.name + " cannot be looked at: " + failed.text());
  } else if (failed || !file.found || !info.isRegular()) {
    return;
  }
  // The first TIC file whose check passes takes the file, and so does one held back for a failure:
  // a later one then waits for it rather than entering the file in its place.
  Taker taker{record.TicPath, record.ticHostName, std::nullopt};
  if (!record.holdFailed) {
    FileFacts facts{info.size, info.id, std::nullopt};
    const bool held = heldAsNotItsFile(record, file, facts);
    // Another file than its own: it may be another TIC file's.
    if (held && !record.holdFailed) return;
    if (!held) taker.facts = facts;
  }
  takenFiles_.emplace(file.hostPath, std::move(taker));
}

HandOffMove HandOff::prepare(const Pair& pair) {
  HandOffMove made;
  auto refuse = [&made](const std::string& name, const FileError& error) {
    made.result = HandOffMove::Result::Refused;
    made.failedName = name;
    made.error = error;
    return made;
  };
  // What the run's reading of the inbound tells of each name (its type, where the reading gave
  // one) is enough here; the renames refuse a name that has gone since.
  constexpr DosPaths::Look kType = DosPaths::Look::Type;
  if (!pair.sharedFilePath.empty())
    made.sharedFileName = paths_.resolve(pair.sharedFilePath, kType).name;
  const DosPaths::Resolved tic = paths_.resolve(pair.ticPath, kType);
  made.ticName = tic.name;
  if (tic.failure) return refuse(tic.name, tic.failure);
  if (!pair.filePath.empty()) {
    const DosPaths::Resolved file = paths_.resolve(pair.filePath, kType);
    // Only a file whose lookup found it, a regular file, moves with its TIC file; a lookup that
    // failed leaves both, so that a pair is never split by a failure.
    if (file.failure) return refuse(file.name, file.failure);
    if (file.listedType) {
      if (*file.listedType == FileType::Regular) made.fileName = file.name;
    } else if (file.found && file.found->isLink()) {
      FileInfo info;
      FileError error = paths_.names().stat(file.directory, file.name, Follow::Links, info);
      if (error && error.kind() != ErrorKind::NotFound) return refuse(file.name, error);
      if (!error && info.isRegular()) made.fileName = file.name;
    } else if (file.found && file.found->isRegular()) {
      made.fileName = file.name;
    }
  }
  // Both names are looked at before either moves, so that a name held stops the pair whole.
  for (const std::string* name : {&made.ticName, &made.fileName}) {
    if (name->empty()) continue;
    std::optional<std::string> spelling;
    if (FileError error = heldSpelling(*name, spelling)) return refuse(*name, error);
    if (!spelling) continue;
    made.result = HandOffMove::Result::NameHeld;
    made.failedName = *name;
    return made;
  }
  return made;
}

void HandOff::moveBoth(HandOffMove& move) {
  auto failed = [&move](const std::string& name, const FileError& error) {
    move.result = error.kind() == ErrorKind::Exists ? HandOffMove::Result::NameHeld
                                                    : HandOffMove::Result::Refused;
    move.failedName = name;
    move.error = error;
  };
  // The file goes first: its TIC file then names a file that is in the hand-off directory, and
  // a kill between the two leaves the journal to finish the pair.
  if (!move.fileName.empty()) {
    if (FileError error = paths_.names().rename(inboundHost_, move.fileName, hostDirectory_,
                                                move.fileName, Replace::Never))
      return failed(move.fileName, error);
  }
  if (FileError error = paths_.names().rename(inboundHost_, move.ticName, hostDirectory_,
                                              move.ticName, Replace::Never)) {
    failed(move.ticName, error);
    move.split = !move.fileName.empty();
  }
}

std::vector<HandOffMove> HandOff::handOn(const std::vector<Pair>& pairs) {
  const std::string& runDirectory = paths_.currentDirectory();
  std::vector<HandOffMove> moves;
  moves.reserve(pairs.size());
  HandOffJournal journal{hostDirectory_, inboundHost_, {}};
  // The file a journal line names: the TIC file's own, or the one it shares with another pair.
  auto listed = [](const HandOffMove& move) {
    return HandOffJournal::Pair{move.ticName,
                                move.fileName.empty() ? move.sharedFileName : move.fileName};
  };
  for (const Pair& pair : pairs) {
    moves.push_back(prepare(pair));
    HandOffMove& made = moves.back();
    if (pair.goesWith >= 0) made.withFileOf = moves[static_cast<size_t>(pair.goesWith)].ticName;
    if (made.result == HandOffMove::Result::Moved) journal.pairs.push_back(listed(made));
  }
  if (journal.pairs.empty()) return moves;
  DirectoryNames& names = paths_.names();
  if (FileError error = writeHandOffJournal(names, runDirectory, journal)) {
    // Without a journal a move cut in two could not be finished: nothing moves.
    for (HandOffMove& move : moves) {
      if (move.result != HandOffMove::Result::Moved) continue;
      move.result = HandOffMove::Result::Refused;
      move.failedName = move.ticName;
      move.error = error;
    }
    return moves;
  }
  HandOffJournal left{hostDirectory_, inboundHost_, {}};
  for (size_t i = 0; i < moves.size(); ++i) {
    HandOffMove& move = moves[i];
    // A TIC file whose file went with another pair goes only once that pair went.
    const int with = pairs[i].goesWith;
    const HandOffMove* taker = with >= 0 ? &moves[static_cast<size_t>(with)] : nullptr;
    const bool takerMoved = taker == nullptr || taker->result == HandOffMove::Result::Moved;
    if (move.result == HandOffMove::Result::Moved && !takerMoved)
      move.result = HandOffMove::Result::StaysWith;
    if (move.result == HandOffMove::Result::Moved) moveBoth(move);
    // Its shared file is in the hand-off directory, whole or as a pair cut in two, while it is
    // not: the next run moves it after that file.
    const bool sharedFileWent = taker != nullptr && (takerMoved || taker->split);
    if (sharedFileWent && move.result != HandOffMove::Result::Moved) move.split = true;
    if (move.split) left.pairs.push_back(listed(move));
  }
  // The renames are made; a failed sync leaves them for the system to write, and a run killed
  // first finds them or the journal.
  for (const std::string& path : {hostDirectory_, inboundHost_}) {
    Directory* directory = nullptr;
    if (!names.directory(path, directory)) directory->sync();
  }
  const FileError error = left.pairs.empty() ? removeHandOffJournal(names, runDirectory)
                                             : writeHandOffJournal(names, runDirectory, left);
  if (error) throw RunError(error, hostChild(runDirectory, kHandOffJournalName));
  return moves;
}

}  // namespace kalder
