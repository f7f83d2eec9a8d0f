#pragma once

#include "platform/command_interpreter.h"
#include "platform/console.h"
#include "platform/dos_paths.h"

namespace kalder {

// The program's own command interpreter: dir with redirection, if exist ... rename, copy and del,
// on the host file system through DosPaths. Starts no process. Its messages go to the console,
// as DOS prints them. A line of any other shape prints "Bad command or file name".
class DosCommandInterpreter final : public CommandInterpreter {
 public:
  DosCommandInterpreter(const DosPaths& paths, Console& console);

  bool run(std::string_view commandLine) override;

 private:
  const DosPaths& paths_;
  Console& console_;
};

}  // namespace kalder
