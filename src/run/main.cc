#include <cstring>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos_command_interpreter.h"
#include "platform/dos_paths.h"
#include "platform/posix_console.h"
#include "platform/posix_text_files.h"
#include "platform/process_start.h"
#include "platform/run_error.h"
#include "platform/system_clock.h"
#include "run/check_report.h"
#include "run/command_line.h"
#include "run/run_driver.h"

namespace {

// The lock that keeps two runs in one directory apart, in that directory.
constexpr const char* kLockName = "kalder.lck";
// The exit status of a run that found the lock taken and did nothing (EX_TEMPFAIL).
constexpr int kLockBusyStatus = 75;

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

  kalder::openClosedStandardDescriptors();
  if (line.directory) {
    try {
      kalder::changeDirectory(*line.directory);
    } catch (const std::system_error& e) {
      std::cerr << "kalder: cannot change to " << *line.directory << ": "
                << std::strerror(e.code().value()) << "\n";
      return 1;
    }
  }
  std::string currentDirectory;
  try {
    currentDirectory = kalder::currentHostDirectory();
  } catch (const kalder::RunError& e) {
    std::cerr << "kalder: cannot find the current directory: " << std::strerror(e.osError())
              << "\n";
    return 1;
  }

  // The dry run takes no lock: it changes nothing a run could see.
  if (line.check) {
    kalder::SystemClock clock;
    int status = kalder::checkKalder(
        "/", currentDirectory, clock,
        line.allTic ? kalder::TicNames::AnyTic : kalder::TicNames::TkOnly, std::cout, std::cerr);
    std::cout.flush();
    return status;
  }

  // A lock that is taken is tried once without waiting, so that a run says once that it waits.
  kalder::RunLock lock;
  kalder::RunLock waitedLock;
  try {
    const std::string lockPath = currentDirectory + "/" + kLockName;
    bool taken = lock.take(lockPath, false);
    if (!taken && !line.noWait) {
      std::cerr << "kalder: waiting for another run to end (" << kLockName << ")\n";
      taken = waitedLock.take(lockPath, true);
    }
    if (!taken) {
      std::cerr << "kalder: another run holds " << kLockName << "; nothing done\n";
      return kLockBusyStatus;
    }
  } catch (const std::system_error& e) {
    std::cerr << "kalder: cannot lock " << kLockName << ": " << std::strerror(e.code().value())
              << "\n";
    return 1;
  }

  kalder::DosPaths paths("/", currentDirectory);
  kalder::PosixConsole console;
  kalder::SystemClock clock;
  kalder::PosixTextFiles files(paths);
  kalder::DosCommandInterpreter commands(paths, console);
  kalder::Platform platform{console, clock, files, commands};
  kalder::RunOptions options;
  if (line.allTic) options.ticNames = kalder::TicNames::AnyTic;
  options.exitStatus = line.exitStatus;
  return kalder::runKalder(platform, std::cerr, options);
}
