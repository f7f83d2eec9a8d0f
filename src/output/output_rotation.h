#pragma once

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
