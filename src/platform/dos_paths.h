#pragma once

#include <string>
#include <string_view>

namespace kalder {

// Maps DOS paths onto the host file system, rooted at a host directory.
//
// "\" and "/" both separate components; doubled separators count as one; "." and ".." work as
// usual and ".." never climbs above the root. A path that starts with a separator, or with a
// drive "X:" and a separator, starts at the root; a bare "X:" or "X:" with a relative path, and
// any other path, starts at the current directory. Each component that exists is found without
// regard to case (a to z): an exact match first, else the first case-insensitive match in byte
// order. Trailing blanks of a component's name part and extension part are dropped
// ("TKAB    .TIC" is "TKAB.TIC"). Components that do not exist keep the spelling as written.
class DosPaths {
 public:
  // hostRoot is the host directory that "C:\" stands for; currentDirectory is the host directory
  // relative paths start from. Both are absolute host paths.
  DosPaths(std::string hostRoot, std::string currentDirectory);

  // The host path for dosPath. Never throws for a missing file or directory; an empty dosPath
  // gives an empty result.
  std::string toHost(std::string_view dosPath) const;

  const std::string& hostRoot() const { return hostRoot_; }
  const std::string& currentDirectory() const { return currentDirectory_; }

 private:
  std::string hostRoot_;
  std::string currentDirectory_;
};

// The host's current working directory, as an absolute path.
std::string currentHostDirectory();

}  // namespace kalder
