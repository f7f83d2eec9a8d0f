#include "output/hand_off.h"

#include <optional>
#include <utility>

namespace kalder {

namespace {

constexpr const char* kRefusalHead = "kalder: cannot use the hand-off directory ";

}  // namespace

std::string HandOffMove::failureLine() const {
  switch (result) {
    case Result::NameHeld:
      return "  " + failedName +
             " stays in the inbound: the hand-off directory holds a file of that name";
    case Result::Refused:
      return "  " + failedName + " could not be moved to the hand-off directory: " + error.text();
    default:
      return {};
  }
}

HandOff::HandOff(DosPaths& paths, std::string given, std::string hostDirectory)
    : paths_(paths), given_(std::move(given)), hostDirectory_(std::move(hostDirectory)) {}

DosPaths::Resolved HandOff::inbound(const std::string& inboundDirectory) {
  const std::string pattern = inboundDirectory + "*.tic";
  const std::string_view listed = splitLast(pattern).directory;
  return paths_.resolve(listed.empty() ? std::string_view(".") : listed);
}

std::string HandOff::refusal(const std::string& inboundDirectory) {
  const std::optional<FileInfo> in = paths_.followedStat(inbound(inboundDirectory));
  if (!in || !in->isDirectory()) return {};
  FileInfo out;
  if (FileError error = paths_.names().stat(hostDirectory_, ".", Follow::Links, out))
    return error.text();
  if (out.device != in->device) return "it is not on the inbound's file system";
  if (out.sameFileAs(*in)) return "it is the inbound";
  Directory* directory = nullptr;
  FileError refused = paths_.names().directory(hostDirectory_, directory);
  if (!refused) refused = directory->mayChange();
  if (refused) return "it is not writable";
  return {};
}

std::string HandOff::refusalLine(const std::string& reason) const {
  return kRefusalHead + given_ + ": " + reason;
}

bool HandOff::holds(const std::string& name) {
  FileInfo info;
  if (!paths_.names().stat(hostDirectory_, name, Follow::NoLinks, info)) return true;
  std::optional<std::string> spelling;
  return !paths_.names().otherSpelling(hostDirectory_, name, spelling) && spelling.has_value();
}

bool HandOff::holdsFileOf(std::string_view dosPath) {
  const std::string_view name = splitLast(dosPath).name;
  return !name.empty() && holds(std::string(name));
}

FileError HandOff::moveOne(const DosPaths::Resolved& from) {
  return paths_.names().rename(from.directory, from.name, hostDirectory_, from.name,
                               Replace::Never);
}

HandOffMove HandOff::move(const std::string& ticPath, const std::string& filePath) {
  HandOffMove made;
  const DosPaths::Resolved tic = paths_.resolve(ticPath);
  made.ticName = tic.name;
  DosPaths::Resolved file;
  if (!filePath.empty()) {
    file = paths_.resolve(filePath);
    if (paths_.isRegularFile(file)) made.fileName = file.name;
  }
  // Both names are looked at before either moves, so that a name held stops the pair whole.
  for (const std::string* name : {&made.ticName, &made.fileName}) {
    if (name->empty() || !holds(*name)) continue;
    made.result = HandOffMove::Result::NameHeld;
    made.failedName = *name;
    return made;
  }
  // The file goes first: a kill between the two leaves the TIC file in the inbound, which the
  // next run hands on alone.
  if (!made.fileName.empty()) {
    if (FileError error = moveOne(file)) {
      made.result = error.kind() == ErrorKind::Exists ? HandOffMove::Result::NameHeld
                                                      : HandOffMove::Result::Refused;
      made.failedName = made.fileName;
      made.error = error;
      return made;
    }
  }
  if (FileError error = moveOne(tic)) {
    made.result = error.kind() == ErrorKind::Exists ? HandOffMove::Result::NameHeld
                                                    : HandOffMove::Result::Refused;
    made.failedName = made.ticName;
    made.error = error;
  }
  return made;
}

void HandOff::sync(const std::string& inboundDirectory) {
  for (const std::string& path : {hostDirectory_, inbound(inboundDirectory).hostPath}) {
    Directory* directory = nullptr;
    if (!paths_.names().directory(path, directory)) directory->sync();
  }
}

}  // namespace kalder
