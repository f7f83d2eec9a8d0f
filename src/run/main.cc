#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/file_system.h"
#include "platform/host/start_up.h"
#include "platform/system_clock.h"
#include "run/command_line.h"
#include "run/host_run.h"

int main(int argc, char** argv) {
  kalder::prepareProcess();
  kalder::CommandLine line;
  try {
    line = kalder::parseCommandLine(kalder::commandLineArguments(argc, argv));
  } catch (const kalder::UsageError& e) {
    std::cerr << "kalder: " << e.what() << "\nTry 'kalder --help' for more information.\n";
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

  std::unique_ptr<kalder::FileSystem> host = kalder::hostFileSystem();
  kalder::FileSystem& fs = *host;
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
  // "C:\" of the settings is the root of the directory the run works in.
  const std::string hostRoot = kalder::splitHostPath(currentDirectory).root;
  // The hand-off directory is a host path, relative ones from the directory the run works in.
  std::string handOffPath;
  if (line.handOff) {
    handOffPath = kalder::absoluteHostPath(currentDirectory, *line.handOff);
    std::unique_ptr<kalder::Directory> handOffDirectory;
    if (kalder::FileError error = fs.openDirectory(handOffPath, handOffDirectory)) {
      std::cerr << "kalder: cannot use the hand-off directory " << *line.handOff << ": "
                << error.text() << "\n";
      return 1;
    }
  }
  // Every TIC file is read with a hand-off: one the run did not read could never be handed on.
  const bool allTic = line.allTic || line.handOff.has_value();

  const kalder::TicNames ticNames = allTic ? kalder::TicNames::AnyTic : kalder::TicNames::TkOnly;
  const kalder::HandOffSettings handOff{line.handOff, handOffPath};
  kalder::SystemClock clock;
  std::unique_ptr<kalder::File> screen = fs.standardStream(kalder::StandardStream::Output);

  // The dry run holds shared locks where a run holds exclusive ones, for as long as it reads,
  // and changes nothing a run could see. Its report goes out through the file system, so that a
  // failing write is seen.
  if (line.check) {
    kalder::CheckOptions options;
    options.ticNames = ticNames;
    options.handOff = handOff;
    options.otherOwner = &kalder::otherOwnerForSuperuser;
    options.skipEmpty = line.skipEmpty;
    options.noWait = line.noWait;
    return kalder::checkKalder(fs, hostRoot, currentDirectory, clock, options, *screen, std::cerr);
  }

  kalder::HostRunOptions options;
  options.ticNames = ticNames;
  options.exitStatus = line.exitStatus;
  options.noWait = line.noWait;
  options.skipEmpty = line.skipEmpty;
  options.handOff = handOff;
  options.hostRoot = hostRoot;
  options.screenIsErrorOutput =
      kalder::sameFile(*screen, *fs.standardStream(kalder::StandardStream::Error));
  return kalder::runOnHost(fs, currentDirectory, clock, options, *screen, std::cerr);
}
