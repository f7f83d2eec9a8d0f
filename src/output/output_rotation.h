#pragma once

#include <memory>
#include <string>

#include "platform/command_interpreter.h"
#include "platform/text_files.h"
#include "report/reporting.h"

namespace kalder {

// Keeps the numbered series fms1.app (newest), fms2.app, ... in the output directory, through
// the command interpreter.
class OutputRotation {
 public:
  OutputRotation(CommandInterpreter& commands, TextFiles& files, Reporting reporting);

  // Locks the directory the series is in (outputDirectory with a "\" behind it, as the renames
  // name it) against runs of other KALDER directories that deliver there too, until `held` goes
  // (CommandInterpreter::lockDirectory).
  DirectoryLock lockOutputDirectory(const std::string& outputDirectory, LockMode mode,
                                    std::unique_ptr<HeldLock>& held);

  // In outputDirectory (a "\" and a file name are put behind it), moves fms50.app to
  // fms51.app, ..., fms1.app to fms2.app: 50 commands, every run.
  void rotateEntryFiles(const std::string& outputDirectory);

  // Copies the entry work file into outputDirectory as fms1.app, unless fms1.app is still there
  // (the series was full, or a rename was refused), then deletes both listing work files. Says
  // whether the copy was made; when not, a line on the screen and in the log tells why.
  bool deliverEntryFile(const std::string& outputDirectory);

 private:
  CommandInterpreter& commands_;
  TextFiles& files_;
  Reporting reporting_;
};

}  // namespace kalder
