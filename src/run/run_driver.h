#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "input/area_table.h"
#include "input/program_file_table.h"
#include "input/tic_reader.h"
#include "output/hand_off.h"
#include "output/output_rotation.h"
#include "platform/platform.h"
#include "platform/text_files.h"
#include "report/end_report.h"
#include "report/error_reporter.h"
#include "report/reporting.h"
#include "report/run_log.h"
#include "run/run_observer.h"
#include "run/run_settings.h"

namespace kalder {

// How a run is to go, from the command line.
struct RunOptions {
  TicNames ticNames = TicNames::TkOnly;  // which listing lines name TIC files
  RunObserver* observer = nullptr;       // told what the run finds; it must outlive the run
  bool exitStatus = false;  // the exit status tells whether the run delivered (--exit-status)
  // False for a run that keeps no log: it opens no kalder.log and its log lines go nowhere (the
  // pass that tells a --skip-empty run whether it has anything to do).
  bool keepsLog = true;
  // --hand-off: the directory the delivered TIC files and those that never yield an entry are
  // moved into, with their files; it must outlive the run.
  HandOff* handOff = nullptr;
  // What the completion of an earlier run's hand-off journal did before this run: its lines go
  // on the screen after the title and into the log after its header, and a failure among them
  // counts as a failed move.
  std::vector<std::string> completionLines;
  int completionFailures = 0;
  // For a run with --skip-empty whose inbound setting cannot be right: the line the run writes
  // into its log, after the header and the completion's lines, before it ends without reading
  // the settings.
  std::string setUpFault;
  // The caller holds the locks of the hand-off and the output directories for the whole run
  // (lockBeforeRun): the run takes none of them itself.
  bool locksTaken = false;
  // Standard output and standard error are one file (the journal under systemd, a log with 2>&1):
  // a line the screen gets is not written to errorOutput again.
  bool screenIsErrorOutput = false;
  // For the pass that tells a --skip-empty run whether it has anything to do: the run ends with
  // the first TIC file that yields an entry, as then the answer is known; it delivers nothing.
  bool endsAtFirstEntry = false;
};

// The exit status of a run that could not use its hand-off directory.
inline constexpr int kHandOffRefusedStatus = 1;

// The exit status, with RunOptions::exitStatus, of a run that did not end with the success form
// and a delivered fms1.app.
inline constexpr int kUndeliveredRunStatus = 3;

// The whole run, from the setting-up screen to its end, calling each component in turn. It
// alone decides that a run ends: after the end report, the description-length report or an
// error report.
class RunDriver {
 public:
  // errorOutput receives the line of a run that waits for the output directory.
  RunDriver(Platform& platform, std::ostream& errorOutput, RunOptions options = {});

  // Performs the run and returns how it ended, with its exit status: 0, or with
  // options.exitStatus kUndeliveredRunStatus for a run that did not deliver. Throws RunError only
  // when the log cannot be opened or its header written (nothing can be reported then).
  RunOutcome run();

 private:
  void showSettingUpScreen();
  void showTitleScreen();
  // Steps after the log is open, up to the end report; any RunError they raise goes to the
  // reporter.
  void processRun();
  // Takes the output directory's lock for the rest of the run, waiting for it (and saying so once
  // on errorOutput_) while another run holds it; goes on without it where it cannot be taken.
  void lockOutputDirectory();
  // The same for the hand-off directory, taken before the output directory's.
  void lockHandOffDirectory();
  // Tells on the screen, then in the log, the line of a TIC file the hand-off holds back.
  void tellHeldTicFile(const TicRecord& record);
  // Opens the settings file with its open phase and reads it. False when no valid description
  // width was given: the description-length report has been written.
  bool readSettings();
  // False when the hand-off directory cannot be used with the settings' inbound: the screen,
  // errorOutput_ and the log have been told why.
  bool handOffUsable();
  // Opens the area file with its open phase and reads it into areas.
  void loadAreaTable(AreaTable& areas);
  // Walks the TIC list, writing an entry for each TIC file whose program file is listed.
  void runTicLoop(const ProgramFileTable& programs, const AreaTable& areas);
  // On the screen, then in the log: how many *.TIC files the run passed over because their
  // names do not begin with TK; nothing when there are none.
  void tellOtherTicFiles(int count);
  // Closes the work files, delivers .\FMS1.APP and writes the end report.
  void finishRun(OutputRotation& rotation);
  // Moves into the hand-off directory, in the order of the TIC list, the TIC files that are
  // handed on, each with its file: those whose entries were delivered (when delivered is true)
  // and those that can never yield one. Each line is told on the screen and in the log; a failed
  // move also on errorOutput_.
  void handOnTicFiles(bool delivered);
  // Closes every open file; a failure can change nothing any more and is passed over.
  void endRun();
  // A line the screen has had, for standard error too: a monitor of it sees every failure.
  void alsoOnErrorOutput(const std::string& line);
  // The exit status of the run that has ended.
  int exitStatus() const;

  Platform& platform_;
  std::ostream& errorOutput_;
  RunOptions options_;
  RunSettings settings_;
  RunCounters counters_;
  OpenPhase openPhase_ = OpenPhase::None;
  RunOutcome outcome_;
  RunLog log_;
  Reporting reporting_;  // the platform's screen and clock, with log_
  ErrorReporter reporter_;
  std::unique_ptr<TextFile> settingsFile_;
  std::unique_ptr<TextFile> entryFile_;
  std::unique_ptr<TextFile> ticList_;
  std::unique_ptr<HeldLock> outputLock_;   // from before the rotation to the end of the run
  std::unique_ptr<HeldLock> handOffLock_;  // taken before outputLock_, held as long
  // With a hand-off directory: each TIC file of the TIC list, as its reading found it.
  struct ListedTic {
    std::string ticPath;
    std::string filePath;  // NamedFilePath; empty for a TIC file that moves alone
    bool entry = false;    // it yielded an entry
    bool never = false;    // it can never yield one
    std::string reason;    // why it yields no entry
    // For a TIC file whose file went with another: that TIC file's path, and the file.
    std::string takenBy;
    std::string sharedFilePath;
  };
  std::vector<ListedTic> listedTics_;
};

// The locks a run takes before its rotation, taken ahead of the run as the run takes them (the
// hand-off directory's, when handOff is given, then the output directory's, each waiting with
// its line on errorOutput), for a caller that has more to do under them first. The settings are
// read quietly for the output directory. False, with no lock taken, where the run would not come
// to its locks: the settings cannot be read or give no width, or the hand-off directory is
// refused; the run then meets that itself.
// With shared true, the locks are shared ones (LockMode::SharedWait), as the dry run takes them
// so that it never reports on a hand-on or a rotation half done.
bool lockBeforeRun(Platform& platform, HandOff* handOff, std::ostream& errorOutput,
                   std::unique_ptr<HeldLock>& handOffLock, std::unique_ptr<HeldLock>& outputLock,
                   bool shared = false);

// The four title lines: 64 code page 437 bytes each, starting with 9 blanks.
std::array<std::string, 4> titleLines();

// The entry function: one whole run on platform; returns the exit status (that of
// RunDriver::run, or 1 when the log cannot be written, with a message on errorOutput).
int runKalder(Platform& platform, std::ostream& errorOutput, RunOptions options = {});

}  // namespace kalder
