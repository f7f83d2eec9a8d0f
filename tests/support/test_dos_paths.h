#pragma once

#include <string>
#include <utility>

#include "platform/dos/directory_names.h"
#include "platform/dos/dos_paths.h"
#include "support/host_file_system.h"

namespace kalder::testing {

// What DosPaths needs, made before it (a base class is built before the next one).
struct DosPathsParts {
  explicit DosPathsParts(FileSystem* fs) : directoryNames_(fs ? *fs : posix_) {}
  HostFileSystem posix_;
  DirectoryNames directoryNames_;
};

// DosPaths on the real file system, or on fs when one is given, with a DirectoryNames of its
// own: one run's view of the disk.
class TestDosPaths : private DosPathsParts, public DosPaths {
 public:
  TestDosPaths(std::string hostRoot, std::string currentDirectory, FileSystem* fs = nullptr)
      : DosPathsParts(fs),
        DosPaths(std::move(hostRoot), std::move(currentDirectory), directoryNames_) {}

  FileSystem& fileSystem() { return directoryNames_.fileSystem(); }
};

}  // namespace kalder::testing
