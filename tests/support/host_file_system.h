#pragma once

// The real file system of the machine the tests run on, for the tests that work on real files.
#ifdef _WIN32
#include "platform/host/win32_file_system.h"
#else
#include "platform/host/posix_file_system.h"
#endif

#include <string>

namespace kalder {

#ifdef _WIN32
using HostFileSystem = Win32FileSystem;
inline constexpr const char* kHostFileSystemName = "Win32";
#else
using HostFileSystem = PosixFileSystem;
inline constexpr const char* kHostFileSystemName = "Posix";
#endif

// Whether name is the lock file that the host's directory locks leave in the output and hand-off
// directories (Windows locks a directory through a file in it; POSIX locks the directory).
inline bool isDirectoryLockFile(const std::string& name) {
#ifdef _WIN32
  return name == "kalder.lck";
#else
  (void)name;
  return false;
#endif
}

}  // namespace kalder
