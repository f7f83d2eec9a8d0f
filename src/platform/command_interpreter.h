#pragma once

#include <string_view>

namespace kalder {

// Runs one DOS command line in process and waits for it. It understands
//   dir PATH > FILE
//   if exist A rename A B
//   copy A D
//   del F
// with words separated by blanks. Its own messages go to the console. A command never fails the
// run: run() says whether the command did its work, and callers mostly ignore that.
class CommandInterpreter {
 public:
  CommandInterpreter() = default;
  CommandInterpreter(const CommandInterpreter&) = delete;
  CommandInterpreter& operator=(const CommandInterpreter&) = delete;
  virtual ~CommandInterpreter() = default;

  virtual bool run(std::string_view commandLine) = 0;
};

}  // namespace kalder
