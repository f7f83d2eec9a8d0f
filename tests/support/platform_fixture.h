#pragma once

#include <gtest/gtest.h>

#include "platform/dos/dos_command_interpreter.h"
#include "platform/dos/dos_text_files.h"
#include "platform/platform.h"
#include "support/fixed_clock.h"
#include "support/recording_command_interpreter.h"
#include "support/recording_console.h"
#include "support/scratch_directory.h"
#include "support/test_dos_paths.h"

namespace kalder::testing {

// A temp directory that is both "C:\" and the current directory, the real text files and command
// interpreter on it, a recording console, a fixed clock, and a Platform of them. Commands pass
// through `commands`, which records them and forwards them to the real interpreter.
class PlatformFixture : public ::testing::Test {
 protected:
  PlatformFixture()
      : paths(dir.str(), dir.str()),
        realFiles(paths),
        realCommands(paths, console),
        commands(realCommands),
        platform{console, clock, realFiles, commands} {}

  // What a test changed on the disk since the last command is there for the next one, as for a
  // new run.
  void newRun() { paths.names().forgetAll(); }

  ScratchDirectory dir;
  TestDosPaths paths;
  RecordingConsole console;
  FixedClock clock;
  DosTextFiles realFiles;
  DosCommandInterpreter realCommands;
  RecordingCommandInterpreter commands;
  Platform platform;
};

}  // namespace kalder::testing
