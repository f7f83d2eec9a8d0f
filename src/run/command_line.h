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
  bool check = false;   // --check: a dry run that changes nothing
  bool allTic = false;  // --all-tic: every *.TIC file of the inbound, not only TK*.TIC
  bool noWait = false;  // --no-wait: give up when another run holds the lock
  std::optional<std::string> directory;  // -C DIR, --directory=DIR: run in DIR
};

// A command line the program cannot take; what() says why, for "kalder: " + what().
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program name. --help (-h) and --version stand alone; the run's
// options may be combined and repeated. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text of --help.
extern const char* const kUsage;

}  // namespace kalder
