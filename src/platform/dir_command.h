#pragma once

#include <memory>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_paths.h"
#include "platform/host_file_system.h"

namespace kalder {

// Messages of the interpreter's commands that dir shares with the others.
inline constexpr std::string_view kFileCreationError = "File creation error";
inline constexpr std::string_view kFileNotFound = "File not found";

struct ListedStats;

// The interpreter's dir PATH > FILE: a listing of a host directory in the DOS 5 layout, written
// into FILE. It keeps what the last listing found of its directory's entries, so that a listing
// of the same directory right after it, the directory unchanged, stats each entry once.
class DirCommand {
 public:
  // paths (and its file system) and console must outlive the command.
  DirCommand(const DosPaths& paths, Console& console);
  ~DirCommand();
  DirCommand(const DirCommand&) = delete;
  DirCommand& operator=(const DirCommand&) = delete;

  // Lists path into file. True when the listing holds at least one entry; false with "File not
  // found" on the screen (nothing matches, or the directory is missing: DOS writes it to the
  // error output, which ">" leaves alone), or with "File creation error" when file cannot be
  // made. Throws RunError when the system fails it while it reads the directory or one of its
  // entries (anything but a missing one), or while it writes or closes the listing.
  bool list(std::string_view path, std::string_view file);

  // Another command came between: the next listing examines every entry afresh.
  void forgetLastListing();

 private:
  const DosPaths& paths_;
  Console& console_;
  std::unique_ptr<ListedStats> lastListing_;
};

// The redirection target, created empty (an existing file of that name in any case is emptied in
// place); not open when it cannot be created.
FileDescriptor createRedirection(const DosPaths& paths, std::string_view file);

}  // namespace kalder
