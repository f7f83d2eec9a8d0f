#pragma once

#include <string_view>

namespace kalder {

// Runs one DOS command line in process and waits for it. It understands
//   dir PATH > FILE
//   if exist A rename A B
//   copy A D        (D a directory)
//   copy A D\NAME   (D a directory)
//   del F
// with words separated by blanks. Its own messages go to the console. run() says whether the
// command did its work, and callers mostly ignore that. Only dir can fail the run: a listing that
// cannot be read or written whole throws RunError, as a shorter listing would lose entries.
class CommandInterpreter {
 public:
  CommandInterpreter() = default;
  CommandInterpreter(const CommandInterpreter&) = delete;
  CommandInterpreter& operator=(const CommandInterpreter&) = delete;
  virtual ~CommandInterpreter() = default;

  virtual bool run(std::string_view commandLine) = 0;
};

}  // namespace kalder
