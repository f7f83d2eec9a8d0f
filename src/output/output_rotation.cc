#include "output/output_rotation.h"

#include <string>

#include "input/inbound_lister.h"
#include "output/entry_writer.h"

namespace kalder {

namespace {

// The rotation moves fms1.app to fms50.app; fms51.app is the highest name it makes.
constexpr int kHighestMoved = 50;

}  // namespace

OutputRotation::OutputRotation(CommandInterpreter& commands, TextFiles& files, Reporting reporting)
    : commands_(commands), files_(files), reporting_(reporting) {}

void OutputRotation::rotateEntryFiles(const std::string& out) {
  // Highest number first, so each file's new name was freed by the command before it.
  std::string path;
  std::string command;
  for (int n = kHighestMoved; n >= 1; --n) {
    path.assign(out).append("\\fms").append(std::to_string(n)).append(".app");
    command.assign("if exist ").append(path).append(" rename ").append(path);
    command.append(" fms").append(std::to_string(n + 1)).append(".app");
    commands_.run(command);
  }
}

bool OutputRotation::deliverEntryFile(const std::string& out) {
  bool copied = false;
  // fms1.app is still there when fms1.app to fms51.app all existed, or when a rename of the
  // rotation was refused or failed; a copy would replace the previous newest file.
  if (files_.isRegularFile(out + "\\fms1.app")) {
    const char* cause = files_.isRegularFile(out + "\\fms51.app")
                            ? "\\fms1.app still exists; "
                            : "\\fms1.app could not be renamed; ";
    reporting_.tell("  " + out + cause + kEntryFilePath + " was not copied");
  } else {
    copied = commands_.run(std::string("copy ") + kEntryFilePath + " " + out);
    if (!copied) reporting_.tell(std::string("  ") + kEntryFilePath + " was not copied to " + out);
  }
  commands_.run(std::string("del ") + kTicListPath);
  commands_.run(std::string("del ") + kProgramListPath);
  return copied;
}

}  // namespace kalder
