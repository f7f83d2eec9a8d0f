#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/directory_names.h"
#include "platform/host/file_system.h"

namespace kalder {

// "\" and "/" both separate the components of a DOS path.
inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A path that begins with a drive: a letter and ":" ("C:", "c:\IN"). "1:X" is a plain name.
bool hasDrive(std::string_view dosPath);

// A DOS path cut before its last component: "C:\IN\*.TIC" is "C:\IN\" and "*.TIC", "C:X" is
// "C:" and "X". The directory part ends in a separator or a drive, or is empty, so a name can be
// put right behind it.
struct DosPathParts {
  std::string_view directory;
  std::string_view name;
};
DosPathParts splitLast(std::string_view dosPath);

// The DOS path of name inside the DOS directory `directory`.
std::string inDirectory(std::string_view directory, std::string_view name);

// Maps DOS paths onto the host file system, rooted at a host directory.
//
// "\" and "/" both separate components; doubled separators count as one; "." and ".." work as
// usual and ".." never climbs above the root. A path that starts with a separator, or with a
// drive "X:" and a separator, starts at the root; a bare "X:" or "X:" with a relative path, and
// any other path, starts at the current directory. Where the root is the root of a volume of a
// host with drives (Windows), "X:\" is drive X's root and "X:" drive X's current directory
// instead (hostDriveDirectory()). Each component that exists is found without
// regard to case (a to z): an exact match first, else the first case-insensitive match in byte
// order. Trailing blanks of a component's name part and extension part are dropped
// ("TKAB    .TIC" is "TKAB.TIC"), and a component that ends in "." and is not "." or ".." loses
// that "." ("IN." is "IN"). Components that do not exist keep the spelling as written. A path
// holding a byte 0 names nothing.
//
// Lookups go through the run's DirectoryNames: a directory is opened once, and where the run
// knows a directory's names, a name it does not hold costs no call of the system.
class DosPaths {
 public:
  // A host path as the directory holding it and the name there, and what a look at the name
  // (links not followed) found: nothing when it does not exist or could not be looked up.
  struct Resolved {
    std::string hostPath;
    std::string directory;  // the host directory holding the last component
    std::string name;       // the last component; "." when hostPath is the host's root
    std::optional<FileInfo> found;
    // Under Look::Type, the type the directory's reading told of an entry that is no link, in
    // place of a look (found then stays empty).
    std::optional<FileType> listedType;
    // The look at the last component failed otherwise than by finding nothing (an I/O error, a
    // refused access): then it may be there, and nothing is known of it.
    FileError failure;

    bool exists() const { return found || listedType; }
  };

  // What a lookup learns of the last component.
  enum class Look {
    Info,  // what a look at it finds: found
    // Whether it is there and its type, as DOS answers "if exist" and "del" from the directory's
    // entries: the directory's names are read when they are not yet known, and an entry whose
    // type the reading told, a link apart, needs no look of its own (listedType). A link, or an
    // entry of a file system that tells no types, is looked at as under Look::Info.
    Type,
  };

  // hostRoot is the host directory that "C:\" stands for (empty: the root of currentDirectory);
  // currentDirectory is the host directory relative paths start from. Both are absolute host
  // paths. names must outlive the paths.
  DosPaths(std::string hostRoot, std::string currentDirectory, DirectoryNames& names);

  // The host path for dosPath. Never fails for a missing file or directory; an empty dosPath
  // gives an empty result.
  std::string toHost(std::string_view dosPath) { return resolve(dosPath).hostPath; }

  // toHost(), with the directory, the name and what the lookup found there, so that callers
  // need not look again. An empty dosPath gives an empty result.
  Resolved resolve(std::string_view dosPath, Look look = Look::Info);

  // The host path with every component spelled as written: what resolve() gives when each of
  // them exists in that spelling. No lookup is made (found stays empty).
  Resolved asWritten(std::string_view dosPath);

  // What the system says of a resolved path with links followed, as DOS would see the file: a
  // link counts as what it points to, a dangling link as nothing.
  std::optional<FileInfo> followedStat(const Resolved& resolved);
  bool isRegularFile(const Resolved& resolved);

  DirectoryNames& names() { return names_; }
  const std::string& hostRoot() const { return hostRoot_; }
  const std::string& currentDirectory() const { return currentDirectory_; }

 private:
  HostPathParts writtenParts(std::string_view dosPath, size_t& written) const;
  // asWritten() of dosPath, split at its last separator, whose last component is name when it
  // is a plain name.
  Resolved asWritten(std::string_view dosPath, const DosPathParts& split,
                     const std::optional<std::string>& name);
  // The spelling of name in the host directory: as written when it is there, else the first
  // case-insensitive match in byte order; seen receives what the lookup found (look says how
  // much).
  std::optional<std::string> spellingIn(const std::string& directory, const std::string& name,
                                        Look look, Resolved& seen);
  // Whether name is in the host directory, with what look asks of it in seen.
  bool lookAt(const std::string& directory, const std::string& name, Look look, Resolved& seen);
  // The host directory that the components parts[0, end) stand for, each looked up in turn
  // from parts[first]; present is false when one of them is missing (it and those after it keep
  // their spelling).
  std::string directoryOf(const HostPathParts& parts, size_t first, size_t end, bool& present);

  // The last path's directory part and what it stood for: the run names the files of one
  // directory one after another (the TIC files, the series).
  struct LastDirectory {
    bool valid = false;
    unsigned generation = 0;  // of the names it was found in
    std::string dosPart;
    std::string hostPath;
  };
  bool holds(const LastDirectory& last, std::string_view dosPart) const {
    return last.valid && last.generation == names_.generation() && last.dosPart == dosPart;
  }

  DirectoryNames& names_;
  LastDirectory lastWritten_;   // for asWritten()
  LastDirectory lastResolved_;  // for resolve(), only a directory that exists
  std::string hostRoot_;
  std::string currentDirectory_;
  HostPathParts rootParts_;     // hostRoot_ as components
  HostPathParts currentParts_;  // currentDirectory_ as components
};

}  // namespace kalder
