#pragma once

#include <memory>
#include <string_view>

#include "platform/host/file_system.h"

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

// What a command did: its work; nothing, because the condition of an "if exist" did not hold;
// nothing, because the name a rename was to give is taken; or nothing, refused or failed.
struct CommandResult {
  enum class Is { Done, NotRun, NameTaken, Failed };
  Is is = Is::Failed;

  static CommandResult done(bool ok) { return {ok ? Is::Done : Is::Failed}; }
  // True when the command did its work.
  explicit operator bool() const { return is == Is::Done; }
};

// How a lock on a directory went: held, held by another process (with LockMode::NoWait), or not
// taken at all (the directory cannot be opened, or its file system refuses the lock).
enum class DirectoryLock { Held, Busy, None };

class CommandInterpreter {
 public:
  CommandInterpreter() = default;
  CommandInterpreter(const CommandInterpreter&) = delete;
  CommandInterpreter& operator=(const CommandInterpreter&) = delete;
  virtual ~CommandInterpreter() = default;

  virtual CommandResult run(std::string_view commandLine) = 0;

  // Locks the directory dosDirectory itself, an exclusive lock against other processes that lock
  // it, held until `held` goes. LockMode::NoWait answers Busy while another process holds it;
  // LockMode::Wait waits for it. Once it is held, the directory's names are read afresh when next
  // needed, so that what another process changed there before is seen. Never throws.
  virtual DirectoryLock lockDirectory(std::string_view dosDirectory, LockMode mode,
                                      std::unique_ptr<HeldLock>& held) = 0;
};

}  // namespace kalder
