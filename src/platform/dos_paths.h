#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_file_system.h"

namespace kalder {

// "\" and "/" both separate the components of a DOS path.
bool isSeparator(char c);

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
// any other path, starts at the current directory. Each component that exists is found without
// regard to case (a to z): an exact match first, else the first case-insensitive match in byte
// order. Trailing blanks of a component's name part and extension part are dropped
// ("TKAB    .TIC" is "TKAB.TIC"), and a component that ends in "." and is not "." or ".." loses
// that "." ("IN." is "IN"). Components that do not exist keep the spelling as written. A path
// holding a byte 0 names nothing.
class DosPaths {
 public:
  // A host path, and what lstat() found there when the path was looked up: nothing when it does
  // not exist (or could not be looked up).
  struct Resolved {
    std::string hostPath;
    std::optional<struct stat> found;
  };

  // hostRoot is the host directory that "C:\" stands for; currentDirectory is the host directory
  // relative paths start from. Both are absolute host paths. Every lookup, and every file
  // opened through these paths, goes through fs, which must outlive the paths.
  DosPaths(std::string hostRoot, std::string currentDirectory,
           HostFileSystem& fs = HostFileSystem::real());

  // The host path for dosPath. Never throws for a missing file or directory; an empty dosPath
  // gives an empty result.
  std::string toHost(std::string_view dosPath) const { return resolve(dosPath).hostPath; }

  // toHost(), with what the lookup found at the host path, so that callers need not look again.
  // An existing path costs one lstat(); only a component missing as written is searched for in
  // its directory.
  Resolved resolve(std::string_view dosPath) const;

  // The host path with every component spelled as written: what toHost() gives when each of
  // them exists in that spelling. No lookup is made; an empty dosPath gives an empty result.
  std::string asWritten(std::string_view dosPath) const;

  // What stat() says of a resolved path: the lookup's lstat() unless that found a link, which
  // counts as what it points to (a dangling link as nothing), as DOS would see the file.
  std::optional<struct stat> followedStat(const Resolved& resolved) const;
  bool isRegularFile(const Resolved& resolved) const;

  // ---- The names of directories, read once ----
  //
  // The names a directory holds are read once and kept for the searches in another case and for
  // listings, with the directory's change times (st_mtim, st_ctim) of that moment; a later use
  // first stats the directory and reads it anew when either time moved, so a change by another
  // process is seen (as far as the file system's times can tell two changes apart). The
  // program's own changes of names go through rename(), unlink() and openFile() below, which
  // keep the kept names true; a change made straight through fileSystem() shows in the times as
  // another process's does, or is announced with forgetDirectories().

  // A directory and its change times: equal stamps of one directory mean that no name in it has
  // changed between them.
  struct DirectoryStamp {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified = {};
    struct timespec changed = {};
    bool operator==(const DirectoryStamp& other) const;
  };

  // The names in a host directory, "." and ".." left out: HostFileSystem::readDirectory(), from
  // the kept names while the directory has not changed. stamp, when given, receives the stamp the
  // names belong to (nothing when the directory could not be looked at first).
  int readDirectory(const std::string& hostDirectory, std::vector<std::string>& names,
                    std::optional<DirectoryStamp>* stamp = nullptr) const;

  // rename(2), unlink(2) and an open of a file (O_CREAT may make it), each passed to the file
  // system as they are; 0 or the errno of the failure.
  int rename(const std::string& hostFrom, const std::string& hostTo) const;
  int unlink(const std::string& hostPath) const;
  int openFile(const std::string& hostPath, int flags, mode_t mode, FileDescriptor& fd) const;
  // Drops every name kept: for changes made straight through the file system.
  void forgetDirectories() const;

  HostFileSystem& fileSystem() const { return *fs_; }
  const std::string& hostRoot() const { return hostRoot_; }
  const std::string& currentDirectory() const { return currentDirectory_; }

 private:
  // The names of one directory and its change times when they were read.
  using DirectoryId = std::pair<dev_t, ino_t>;
  struct Snapshot {
    DirectoryId id;
    std::vector<std::string> names;
    struct timespec modified = {};
    struct timespec changed = {};
  };

  std::vector<std::string> writtenParts(std::string_view dosPath, size_t& written) const;
  std::optional<std::string> spellingInDirectory(const std::string& dir, const std::string& name,
                                                 bool* readable = nullptr) const;
  // The names of a directory: the kept ones while its change times stand, else read (and kept
  // when the read succeeds) into `read`. 0 or the errno of the read.
  int keptNames(const std::string& hostDirectory, const std::vector<std::string>*& names,
                std::vector<std::string>& read,
                std::optional<DirectoryStamp>* stamp = nullptr) const;
  // The kept names of a directory while they still hold, else nothing (and they are dropped).
  Snapshot* currentSnapshot(const std::string& hostDirectory) const;
  // After the program's own change: the name is there or not, and the directory's change times
  // are those it has now (or the names are dropped when that cannot be told).
  static void takeName(Snapshot& snapshot, std::string_view name, bool present);
  void takeTimes(Snapshot* snapshot, const std::string& hostDirectory) const;

  HostFileSystem* fs_;
  mutable std::map<DirectoryId, Snapshot> snapshots_;

  std::string hostRoot_;
  std::string currentDirectory_;
  std::vector<std::string> rootParts_;     // hostRoot_ as components
  std::vector<std::string> currentParts_;  // currentDirectory_ as components
};

// The host's current working directory, as an absolute path.
std::string currentHostDirectory();

}  // namespace kalder
