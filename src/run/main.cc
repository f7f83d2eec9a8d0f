#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/directory_names.h"
#include "platform/dos/dos_command_interpreter.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/posix_console.h"
#include "platform/dos/posix_text_files.h"
#include "platform/host/posix_file_system.h"
#include "platform/system_clock.h"
#include "run/check_report.h"
#include "run/command_line.h"
#include "run/run_driver.h"

namespace {

// The lock that keeps two runs in one directory apart, in that directory.
constexpr const char* kLockName = "kalder.lck";
// The exit status of a run that found the lock taken and did nothing (EX_TEMPFAIL).
constexpr int kLockBusyStatus = 75;
// The one line of a run with --skip-empty that has nothing to do.
constexpr const char* kNothingToDoLine =
    "kalder: no TIC file with its file in the inbound; nothing done\n";

// The pass of a run with --skip-empty, made once the run holds the lock: the dry run's whole run,
// which changes nothing and reads the disk for itself. True when the run has nothing to do and
// has said so on standard output; it has then changed nothing.
bool findsNothingToDo(kalder::FileSystem& fs, const std::string& currentDirectory,
                      kalder::TicNames names) {
  kalder::SystemClock clock;
  kalder::DryRun pass(fs, "/", currentDirectory, clock, names);
  if (!pass.passBeforeSkipEmptyRun()) return false;
  // The place to hand on (--hand-off) the TIC files that can never yield an entry, as
  // pass.report() found them: the one change a run with nothing to do may make.
  std::unique_ptr<kalder::File> screen = fs.standardStream(1);
  // A line that cannot be written changes nothing either: the status stays that of a run that
  // did nothing.
  kalder::writeAll(*screen, kNothingToDoLine);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kalder::ignoreBrokenPipe();
  kalder::CommandLine line;
  try {
    line = kalder::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const kalder::UsageError& e) {
    std::cerr << "kalder: " << e.what() << "\n" << kalder::kUsage;
    return 2;
  }
  if (line.action == kalder::CommandLine::Action::Help) {
    std::cout << kalder::kUsage;
    return 0;
  }
  if (line.action == kalder::CommandLine::Action::Version) {
    std::cout << "kalder " << KALDER_VERSION << "\n";
    return 0;
  }

  kalder::PosixFileSystem::openClosedStandardStreams();
  kalder::PosixFileSystem fs;
  if (line.directory) {
    if (kalder::FileError error = fs.changeDirectory(*line.directory)) {
      std::cerr << "kalder: cannot change to " << *line.directory << ": " << error.text() << "\n";
      return 1;
    }
  }
  std::string currentDirectory;
  if (kalder::FileError error = fs.currentDirectory(currentDirectory)) {
    std::cerr << "kalder: cannot find the current directory: " << error.text() << "\n";
    return 1;
  }

  // The dry run keeps no lock: it tries the run's lock and lets it go at once, and changes
  // nothing a run could see. Its report goes out through the file system, so that a failing
  // write is seen.
  if (line.check) {
    kalder::SystemClock clock;
    kalder::CheckOptions options;
    if (line.allTic) options.ticNames = kalder::TicNames::AnyTic;
    options.lockName = kLockName;
    options.user = kalder::PosixFileSystem::effectiveUser();
    options.userName = &kalder::PosixFileSystem::userName;
    options.skipEmpty = line.skipEmpty;
    std::unique_ptr<kalder::File> report = fs.standardStream(1);
    return kalder::checkKalder(fs, "/", currentDirectory, clock, options, *report, std::cerr);
  }

  // The lock is tried once without waiting first, so that a run that has to wait says so once.
  std::unique_ptr<kalder::Directory> here;
  std::unique_ptr<kalder::HeldLock> lock;
  kalder::FileError lockError = fs.openDirectory(currentDirectory, here);
  if (!lockError) lockError = here->lock(kLockName, kalder::LockMode::NoWait, lock);
  if (lockError.kind() == kalder::ErrorKind::WouldBlock && !line.noWait) {
    std::cerr << "kalder: waiting for another run to end (" << kLockName << ")\n";
    lockError = here->lock(kLockName, kalder::LockMode::Wait, lock);
  }
  if (lockError.kind() == kalder::ErrorKind::WouldBlock) {
    std::cerr << "kalder: another run holds " << kLockName << "; nothing done\n";
    return kLockBusyStatus;
  }
  if (lockError) {
    std::cerr << "kalder: cannot lock " << kLockName << ": " << lockError.text() << "\n";
    return 1;
  }

  const kalder::TicNames ticNames =
      line.allTic ? kalder::TicNames::AnyTic : kalder::TicNames::TkOnly;
  if (line.skipEmpty && findsNothingToDo(fs, currentDirectory, ticNames)) return 0;

  // The run reads the disk afresh: nothing the pass read is taken for it.
  kalder::DirectoryNames names(fs);
  kalder::DosPaths paths("/", currentDirectory, names);
  std::unique_ptr<kalder::File> screen = fs.standardStream(1);
  kalder::PosixConsole console(*screen);
  kalder::SystemClock clock;
  kalder::PosixTextFiles files(paths);
  kalder::DosCommandInterpreter commands(paths, console);
  kalder::Platform platform{console, clock, files, commands};
  kalder::RunOptions options;
  options.ticNames = ticNames;
  options.exitStatus = line.exitStatus;
  return kalder::runKalder(platform, std::cerr, options);
}
