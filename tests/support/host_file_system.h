#pragma once

// The real file system of the machine the tests run on, for the tests that work on real files.
#ifdef _WIN32
#include "platform/host/win32_file_system.h"
#else
#include "platform/host/posix_file_system.h"
#endif

namespace kalder {

#ifdef _WIN32
using HostFileSystem = Win32FileSystem;
inline constexpr const char* kHostFileSystemName = "Win32";
#else
using HostFileSystem = PosixFileSystem;
inline constexpr const char* kHostFileSystemName = "Posix";
#endif

}  // namespace kalder
