#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "input/area_table.h"
#include "input/program_file_table.h"
#include "output/output_rotation.h"
#include "platform/platform.h"
#include "platform/text_files.h"
#include "report/error_reporter.h"
#include "report/run_log.h"
#include "run/run_settings.h"

namespace kalder {

// The whole run, from the setting-up screen to endRun, calling each component in turn.
class RunDriver {
 public:
  explicit RunDriver(Platform& platform);

  // Performs the run. Ends by throwing RunEnded through endRun, after the end report, the
  // description-length report or an error report. Throws RunError only when the log cannot be
  // opened or its header written (the error reporter is not armed yet).
  void run();

  // Closes every open file and ends the run with status 0 (throws RunEnded).
  [[noreturn]] void endRun();

 private:
  void showSettingUpScreen();
  void showTitleScreen();
  // Steps after the log is open, up to endRun; any RunError they raise goes to the reporter.
  void processRun();
  // Opens the area file with openPhase 2 around the open and reads it into areas.
  void loadAreaTable(AreaTable& areas);
  // Walks the TIC list, writing an entry for each TIC file whose program file is listed.
  void runTicLoop(const ProgramFileTable& programs, const AreaTable& areas);
  // Closes the work files, delivers .\FMS1.APP and writes the end report.
  void finishRun(OutputRotation& rotation);

  Platform& platform_;
  RunSettings settings_;
  RunCounters counters_;
  int openPhase_ = kOpenPhaseNone;
  RunLog log_;
  ErrorReporter reporter_;
  std::unique_ptr<TextFile> entryFile_;
  std::unique_ptr<TextFile> ticList_;
};

// The four title lines: 64 code page 437 bytes each, starting with 9 blanks.
std::array<std::string, 4> titleLines();

// The entry function: one whole run on platform; returns the exit status (0, or 1 when the log
// cannot be written, with a message on errorOutput).
int runKalder(Platform& platform, std::ostream& errorOutput);

}  // namespace kalder
