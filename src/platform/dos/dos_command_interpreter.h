#pragma once

#include "platform/command_interpreter.h"
#include "platform/console.h"
#include "platform/dos/dir_command.h"
#include "platform/dos/dos_paths.h"

namespace kalder {

// The program's own command interpreter: dir with redirection, if exist ... rename, copy and del,
// on the host file system through DosPaths. Starts no process. Its messages go to the console,
// as DOS prints them. A line of any other shape prints "Bad command or file name"; when it ends
// in "> FILE", FILE is created empty first. Words are separated by runs of blanks; the command
// words (dir, if, exist, rename, copy, del) are case-insensitive; there are no switches, and "/"
// is a path separator. In "if exist A rename A B" both A are the same word and B is a bare name.
// "copy A D" copies into the directory D under the name of A; "copy A D\NAME" into the directory
// D under NAME. Neither rename nor copy replaces a name that another process makes after the
// command looked: rename then prints "Duplicate file name or file not found", copy "Access
// denied".
class DosCommandInterpreter final : public CommandInterpreter {
 public:
  // Keeps references: paths (and the file system it carries) and console must outlive the
  // interpreter.
  DosCommandInterpreter(DosPaths& paths, Console& console);

  // Done when the command did its work: dir wrote a listing of at least one entry, rename
  // renamed, copy copied, del deleted. NotRun for a rename whose file does not exist, NameTaken
  // for one whose new name is taken ("Duplicate file name or file not found"). Failed for a
  // listing with "File not found" (nothing matches, or the directory is missing), for any other
  // message of failure, and for a line of no known shape.
  // dir throws RunError when the system fails it while it reads the directory or one of its
  // entries (anything but a missing one), or while it writes or closes the listing: the number
  // of errorNumberFor, 61 no room, 75 access refused, 57 a device error and others. The copy's
  // failures are messages ("Access denied", "Insufficient disk space"), never a RunError.
  CommandResult run(std::string_view commandLine) override;

  // dosDirectory is written as the directory part of a path: \ and C:\ are the root, C:\OUT\ is
  // OUT.
  DirectoryLock lockDirectory(std::string_view dosDirectory, LockMode mode,
                              std::unique_ptr<HeldLock>& held) override;

 private:
  DosPaths& paths_;
  Console& console_;
  DirCommand dir_;
};

}  // namespace kalder
