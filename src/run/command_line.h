#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalder {

// What the command line asks for.
struct CommandLine {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  bool check = false;       // --check: a dry run that changes nothing
  bool allTic = false;      // --all-tic: every *.TIC file of the inbound, not only TK*.TIC
  bool noWait = false;      // --no-wait: give up when another run holds the lock
  bool exitStatus = false;  // --exit-status: the exit status tells whether the run delivered
  bool skipEmpty = false;   // --skip-empty: change nothing when no TIC file has its file
  // -C DIR, --directory DIR: run in DIR. Each one is taken relative to the one before it unless
  // it is absolute, and this is the directory they lead to; empty when any of them was empty.
  std::optional<std::string> directory;
  std::optional<std::string> handOff;  // --hand-off DIR: the last one given
};

// A command line the program cannot take; what() says why, for "kalder: " + what().
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program name, by getopt_long's rules: options in any order and
// repeated, an option's argument in the same word or the next, long options abbreviated to any
// unambiguous beginning, "--" ending the options. --help (-h) and --version stand alone; an
// operand is refused like an unknown option. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text of --help.
extern const char* const kUsage;

}  // namespace kalder
