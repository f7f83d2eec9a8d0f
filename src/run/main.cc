#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/hand_off.h"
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

// The one change a run with --skip-empty and nothing to do makes: the TIC files that can never
// yield an entry, which the pass handed on in its own file system, are handed on for real, with
// their lines on standard output only.
void handOnNeverTicFiles(kalder::FileSystem& fs, const std::string& currentDirectory,
                         const kalder::HandOffSettings& handOff, const kalder::CheckReport& pass,
                         kalder::File& screen) {
  if (pass.handedOn().empty()) return;
  kalder::DirectoryNames names(fs);
  kalder::DosPaths paths("/", currentDirectory, names);
  kalder::HandOff real(paths, *handOff.given, handOff.hostPath);
  const std::string inbound = pass.inboundDirectory();
  for (const kalder::CheckReport::HandedOn& handed : pass.handedOn()) {
    const std::string& file = handed.move.fileName;
    const kalder::HandOffMove move =
        real.move(inbound + handed.move.ticName, file.empty() ? file : inbound + file);
    std::string line = move.failureLine();
    if (line.empty() && !handed.reason.empty())
      line = "  " + move.ticName + " handed on without an entry: " + handed.reason;
    if (!line.empty()) kalder::writeAll(screen, line + "\n");
  }
  real.sync(inbound);
}

// The pass of a run with --skip-empty, made once the run holds the lock: the dry run's whole run,
// which changes nothing and reads the disk for itself. True when the run has nothing to do and
// has said so on standard output; it has then changed nothing.
bool findsNothingToDo(kalder::FileSystem& fs, const std::string& currentDirectory,
                      kalder::TicNames names, const kalder::HandOffSettings& handOff) {
  kalder::SystemClock clock;
  kalder::DryRun pass(fs, "/", currentDirectory, clock, names, false, handOff);
  if (!pass.passBeforeSkipEmptyRun()) return false;
  std::unique_ptr<kalder::File> screen = fs.standardStream(1);
  // A line that cannot be written changes nothing either: the status stays that of a run that
  // did nothing.
  if (handOff.given) handOnNeverTicFiles(fs, currentDirectory, handOff, pass.report(), *screen);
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
  // The hand-off directory is a host path, relative ones from the directory the run works in.
  std::string handOffPath;
  if (line.handOff) {
    handOffPath = line.handOff->empty() || line.handOff->front() == '/'
                      ? *line.handOff
                      : kalder::hostChild(currentDirectory, *line.handOff);
    std::unique_ptr<kalder::Directory> handOffDirectory;
    if (kalder::FileError error = fs.openDirectory(handOffPath, handOffDirectory)) {
      std::cerr << "kalder: cannot use the hand-off directory " << *line.handOff << ": "
                << error.text() << "\n";
      return 1;
    }
  }
  // Every TIC file is read with a hand-off: one the run did not read could never be handed on.
  const bool allTic = line.allTic || line.handOff.has_value();

  // The dry run keeps no lock: it tries the run's lock and lets it go at once, and changes
  // nothing a run could see. Its report goes out through the file system, so that a failing
  // write is seen.
  if (line.check) {
    kalder::SystemClock clock;
    kalder::CheckOptions options;
    if (allTic) options.ticNames = kalder::TicNames::AnyTic;
    options.handOff = line.handOff;
    options.handOffHostPath = handOffPath;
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

  const kalder::TicNames ticNames = allTic ? kalder::TicNames::AnyTic : kalder::TicNames::TkOnly;
  if (line.skipEmpty &&
      findsNothingToDo(fs, currentDirectory, ticNames, {line.handOff, handOffPath}))
    return 0;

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
  std::optional<kalder::HandOff> handOff;
  if (line.handOff) {
    handOff.emplace(paths, *line.handOff, handOffPath);
    options.handOff = &*handOff;
  }
  return kalder::runKalder(platform, std::cerr, options);
}
