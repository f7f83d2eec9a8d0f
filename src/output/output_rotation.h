#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/command_interpreter.h"
#include "platform/text_files.h"
#include "report/reporting.h"

namespace kalder {

// What the rotation did with one member of the series.
enum class MemberStep {
  Absent,     // no regular file of that name: nothing to move
  Renamed,    // moved to the next number
  NextTaken,  // not moved: the next number's name is taken
  Refused,    // not moved: the rename was refused or failed
};

// The rotation's step for each of fms1.app to fms50.app, the members it moves.
struct SeriesRotation {
  static constexpr int kMovedMembers = 50;
  std::array<MemberStep, kMovedMembers + 1> steps{};  // by number; steps[0] is unused

  MemberStep step(int number) const { return steps[number]; }
};

// Whether the delivery copied the entry work file as fms1.app, and why not.
enum class Delivery {
  Copied,
  SeriesFull,  // fms1.app is still there and so is fms51.app: the series was full
  NotRenamed,  // fms1.app is still there: its rename was refused or failed
  CopyFailed,  // the copy itself failed
};

// Keeps the numbered series fms1.app (newest), fms2.app, ... in the output directory, through
// the command interpreter.
// Locks the directory the series is in (outputDirectory with a "\" behind it, as the renames
// name it) against runs of other KALDER directories that deliver there too, until `held` goes
// (CommandInterpreter::lockDirectory).
// The name of member n of the series: "fms" + n + ".app", spelled in lower case as the renames
// and the copy spell it; appended to `to`.
void appendMemberName(std::string& to, int n);
std::string memberName(int n);

DirectoryLock lockOutputDirectory(CommandInterpreter& commands, const std::string& outputDirectory,
                                  LockMode mode, std::unique_ptr<HeldLock>& held);

class OutputRotation {
 public:
  OutputRotation(CommandInterpreter& commands, TextFiles& files, Reporting reporting);

  // In outputDirectory (a "\" and a file name are put behind it), moves fms50.app to
  // fms51.app, ..., fms1.app to fms2.app: 50 commands, every run. Returns what each did.
  SeriesRotation rotateEntryFiles(const std::string& outputDirectory);

  // Copies the entry work file into outputDirectory as fms1.app, unless fms1.app is still there
  // (the series was full, or a rename was refused), then deletes both listing work files. Says
  // whether the copy was made and why not; when not, a line on the screen and in the log tells
  // why.
  Delivery deliverEntryFile(const std::string& outputDirectory);

 private:
  CommandInterpreter& commands_;
  TextFiles& files_;
  Reporting reporting_;
};

}  // namespace kalder
