#pragma once

#include <memory>
#include <string>

#include "platform/host/file_system.h"

namespace kalder {

// The failure an errno stands for, its kind as ErrorKind's comments name it and the errno kept
// as the code. 0 is no failure.
FileError errorFromErrno(int code);

// The host's own file system: the one unit of the program that makes system calls on files and
// directories, each retried when a signal interrupts it.
//
// An open Directory holds a descriptor of the directory, and every call on one of its entries is
// made relative to that descriptor (openat(), fstatat(), renameat2(), ...), so the directory stays
// the one opened when its path is renamed or replaced. Names are single components: a name
// holding a byte 0 is NotFound (it names nothing), a name holding a '/' is Unsupported (EINVAL).
//
// A Directory renames only into another Directory of a PosixFileSystem (to.handle() tells); a
// Directory of any other file system as the target is Unsupported (EINVAL), as the system has no
// call for it.
//
// Files, directories and locks handed out hold their own descriptors and may outlive the object
// that made them.
class PosixFileSystem final : public FileSystem {
 public:
  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override;
  FileError currentDirectory(std::string& path) override;
  FileError changeDirectory(const std::string& path) override;
  std::unique_ptr<File> standardStream(StandardStream stream) override;

  // A file on an open descriptor, which its destruction or close() leaves open.
  static std::unique_ptr<File> descriptorFile(int fd);
};

}  // namespace kalder
