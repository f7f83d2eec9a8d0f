#pragma once

#include <memory>
#include <string_view>

#include "platform/console.h"
#include "platform/dos/dos_paths.h"
#include "platform/host/file_system.h"

namespace kalder {

// Messages of the interpreter's commands that dir shares with the others.
inline constexpr std::string_view kFileCreationErrorText = "File creation error";
inline constexpr std::string_view kFileNotFoundText = "File not found";

// The interpreter's dir PATH > FILE: a listing of a host directory in the DOS 5 layout, written
// into FILE. The entries are the run's reading of the directory (DirectoryNames), and a listing
// of a directory right after another of it takes the entries' stats from that one.
class DirCommand {
 public:
  // paths (and its file system) and console must outlive the command.
  DirCommand(DosPaths& paths, Console& console);
  DirCommand(const DirCommand&) = delete;
  DirCommand& operator=(const DirCommand&) = delete;

  // Lists path into file. True when the listing holds at least one entry; false with "File not
  // found" on the screen (nothing matches, or the directory is missing: DOS writes it to the
  // error output, which ">" leaves alone), or with "File creation error" when file cannot be
  // made. Throws RunError when the system fails it while it reads the directory or one of its
  // entries (anything but a missing one), or while it writes or closes the listing.
  bool list(std::string_view path, std::string_view file);

 private:
  DosPaths& paths_;
  Console& console_;
};

// The redirection target, made new under the name it resolves to (an existing spelling in
// another case is kept): whatever stands there is removed first (a link, never what it leads
// to), then the file is created, never through a link. Nothing when it cannot be created; throws
// RunError when what stands there cannot be removed (75 for a directory).
std::unique_ptr<File> createRedirection(DosPaths& paths, std::string_view file);

}  // namespace kalder
