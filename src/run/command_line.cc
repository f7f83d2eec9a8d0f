/*
 * Turns the arguments after the program name into a CommandLine in one pass from left to right.
 * Help and version end the pass at once, while the run's options each set a field and let the loop
 * go on. An argument that cannot be taken leaves as a UsageError, so the caller gets a complete
 * CommandLine or none.
 */
#include "run/command_line.h"

#include <string_view>

namespace kalder {

const char* const kUsage =
    "Usage: kalder [--check] [--all-tic] [--no-wait] [-C DIR | --directory=DIR]\n"
    "       kalder --help | --version\n"
    "\n"
    "Turns the TIC files in the mailer's inbound directory into directory entries for the BBS\n"
    "and delivers them as the newest fms1.app in the output directory. It runs in the directory\n"
    "that holds kalder.cfg and writes kalder.log there.\n"
    "\n"
    "  --check            a dry run: report what a run would do now, and change nothing\n"
    "  --all-tic          take every *.TIC file of the inbound, not only TK*.TIC\n"
    "  --no-wait          when another run holds kalder.lck, do nothing (exit status 75)\n"
    "  -C, --directory=DIR  change to DIR first\n"
    "  -h, --help         show this text\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 the run ended (see kalder.log); 1 the log, the directory or the lock could\n"
    "not be used; 2 a wrong command line; 75 another run holds the lock (--no-wait).\n"
    "With --check: 0 a run would end successfully and deliver fms1.app; 3 it would not\n"
    "(an error report, no description width, no entry, or nothing delivered).\n"
    "See kalder(1).\n";

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h" || argument == "--version") {
      // The test is on the whole list, so "--check --help" is refused just as "--help --check" is.
      if (arguments.size() != 1)
        throw UsageError(std::string(argument) + " takes no other argument");
      line.action =
          argument == "--version" ? CommandLine::Action::Version : CommandLine::Action::Help;
      return line;
    }
    if (argument == "--check") {
      line.check = true;
    } else if (argument == "--all-tic") {
      line.allTic = true;
    } else if (argument == "--no-wait") {
      line.noWait = true;
    } else if (argument == "-C") {
      if (i + 1 == arguments.size()) throw UsageError("-C needs a directory");
      // The increment consumes the next argument whatever it looks like: "-C --check" names a
      // directory "--check" and asks for no dry run. A repeated option overwrites, so the last
      // directory stands.
      line.directory = arguments[++i];
    } else if (argument.rfind("--directory=", 0) == 0) {
      line.directory = std::string(argument.substr(std::string_view("--directory=").size()));
    } else {
      throw UsageError("unknown argument '" + std::string(argument) + "'");
    }
    // Catches the empty value of both spellings, an empty argument after "-C" and "--directory="
    // with nothing behind it.
    if (line.directory && line.directory->empty()) throw UsageError("-C needs a directory");
  }
  return line;
}

}  // namespace kalder
