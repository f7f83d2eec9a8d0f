#pragma once

#include "platform/command_interpreter.h"
#include "platform/console.h"
#include "platform/text_files.h"
#include "report/run_log.h"
#include "run/run_settings.h"

namespace kalder {

// Keeps the numbered series fms1.app (newest), fms2.app, ... in the output directory, through
// the command interpreter.
class OutputRotation {
 public:
  OutputRotation(CommandInterpreter& commands, TextFiles& files, Console& console, RunLog& log);

  // Moves fms50.app to fms51.app, ..., fms1.app to fms2.app: 50 commands, every run.
  void rotateEntryFiles(const RunSettings& settings);

  // Copies .\FMS1.APP into the output directory, unless fms1.app is still there (the series was
  // full), then deletes both listing work files. Says whether the copy was made; when not, a
  // line on the screen and in the log tells why.
  bool deliverEntryFile(const RunSettings& settings);

 private:
  CommandInterpreter& commands_;
  TextFiles& files_;
  Console& console_;
  RunLog& log_;
};

}  // namespace kalder
