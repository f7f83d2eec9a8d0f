#include "output/output_rotation.h"

#include <string>

#include "input/inbound_lister.h"
#include "output/entry_writer.h"
#include "platform/dos/dos_paths.h"

namespace kalder {

namespace {

// The delivery's copy: into the output directory as fms1.app, spelled as the renames spell the
// series, for a BBS that reads it on a case-sensitive host. An output directory that is empty or
// a bare drive ("C:") gets the copy without a name, which the interpreter refuses: a name behind
// it would put the file in the root directory.
std::string copyLine(const std::string& out) {
  std::string line = std::string("copy ") + kEntryFilePath + " " + out;
  const bool bareDrive = out.size() == 2 && hasDrive(out);
  if (!out.empty() && !bareDrive) line += "\\" + memberName(1);
  return line;
}

}  // namespace

void appendMemberName(std::string& to, int n) {
  to.append("fms").append(std::to_string(n)).append(".app");
}

std::string memberName(int n) {
  std::string name;
  appendMemberName(name, n);
  return name;
}

OutputRotation::OutputRotation(CommandInterpreter& commands, TextFiles& files, Reporting reporting)
    : commands_(commands), files_(files), reporting_(reporting) {}

DirectoryLock lockOutputDirectory(CommandInterpreter& commands, const std::string& out,
                                  LockMode mode, std::unique_ptr<HeldLock>& held) {
  return commands.lockDirectory(out + "\\", mode, held);
}

SeriesRotation OutputRotation::rotateEntryFiles(const std::string& out) {
  // Highest number first, so each file's new name was freed by the command before it.
  SeriesRotation rotation;
  std::string path;
  std::string command;
  for (int n = SeriesRotation::kMovedMembers; n >= 1; --n) {
    path.assign(out).append("\\");
    appendMemberName(path, n);
    command.assign("if exist ").append(path).append(" rename ").append(path).append(" ");
    appendMemberName(command, n + 1);
    switch (commands_.run(command).is) {
      case CommandResult::Is::Done:
        rotation.steps[n] = MemberStep::Renamed;
        break;
      case CommandResult::Is::NotRun:
        rotation.steps[n] = MemberStep::Absent;
        break;
      case CommandResult::Is::NameTaken:
        rotation.steps[n] = MemberStep::NextTaken;
        break;
      case CommandResult::Is::Failed:
        rotation.steps[n] = MemberStep::Refused;
        break;
    }
  }
  return rotation;
}

Delivery OutputRotation::deliverEntryFile(const std::string& out) {
  Delivery delivery = Delivery::Copied;
  // fms1.app is still there when fms1.app to fms51.app all existed, or when a rename of the
  // rotation was refused or failed; a copy would replace the previous newest file.
  if (files_.isRegularFile(out + "\\" + memberName(1))) {
    const bool full =
        files_.isRegularFile(out + "\\" + memberName(SeriesRotation::kMovedMembers + 1));
    delivery = full ? Delivery::SeriesFull : Delivery::NotRenamed;
    const std::string cause =
        "\\" + memberName(1) + (full ? " still exists; " : " could not be renamed; ");
    reporting_.tell("  " + out + cause + kEntryFilePath + " was not copied");
  } else if (!commands_.run(copyLine(out))) {
    delivery = Delivery::CopyFailed;
    reporting_.tell(std::string("  ") + kEntryFilePath + " was not copied to " + out);
  }
  commands_.run(std::string("del ") + kTicListPath);
  commands_.run(std::string("del ") + kProgramListPath);
  return delivery;
}

}  // namespace kalder
