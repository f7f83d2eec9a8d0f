#include <iostream>
#include <string_view>

#include "platform/dos_command_interpreter.h"
#include "platform/dos_paths.h"
#include "platform/posix_console.h"
#include "platform/posix_text_files.h"
#include "platform/system_clock.h"
#include "run/run_driver.h"

namespace {

constexpr const char* kUsage =
    "Usage: kalder [--help | --version]\n"
    "\n"
    "Turns the TIC files in the mailer's inbound directory into directory entries for the BBS\n"
    "and delivers them as the newest fms1.app in the output directory.\n"
    "Run it without arguments in the directory that holds kalder.cfg; it writes kalder.log\n"
    "there. See kalder(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::string_view arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
      std::cout << kUsage;
      return 0;
    }
    if (argc == 2 && arg == "--version") {
      std::cout << "kalder " << KALDER_VERSION << "\n";
      return 0;
    }
    if (argc == 2) {
      std::cerr << "kalder: unknown argument '" << arg << "'\n";
    } else {
      std::cerr << "kalder: takes at most one argument\n";
    }
    std::cerr << kUsage;
    return 2;
  }

  kalder::ignoreBrokenPipe();
  kalder::DosPaths paths("/", kalder::currentHostDirectory());
  kalder::PosixConsole console;
  kalder::SystemClock clock;
  kalder::PosixTextFiles files(paths);
  kalder::DosCommandInterpreter commands(paths, console);
  kalder::Platform platform{console, clock, files, commands};
  return kalder::runKalder(platform, std::cerr);
}
