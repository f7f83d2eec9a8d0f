#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder {

// The host's files as a run would leave them, with nothing on the disk changed: the dry run's file
// system. It makes no system call of its own; everything it learns of the disk comes through the
// host file system it wraps.
//
// Reads of files the run has not touched go to the host. A file opened to write is kept in memory:
// a new file from the start, an existing one as a copy that reads the host file's bytes in only
// when they are needed and keeps the host file's id, so the run sees the same file
// under each of its names. Renames and unlinks are recorded and shown by every later call; a host
// file renamed is still read from the host under its old name. Every changing call is first
// checked against the host's permissions (mayChange(), mayWrite()), so that it fails where the
// run's would.
//
// On a host that finds names in any case (vfat, a Samba share), a name the host finds as the same
// file (the same id) as an entry it lists under another spelling stands for that entry: a
// rename or unlink of it changes that entry, a rename onto it replaces that entry, which keeps its
// spelling, and once the run has renamed or removed that entry the name is free, and a file the
// run puts there keeps the name's own spelling. The names the run itself made are found as spelled.
//
// The changes belong to a directory by its id, so every opening of one directory sees them.
// Directories cannot be created, renamed (AccessDenied) or removed (IsDirectory).
// A lock is held in memory only: it fails as the host's lock file would make the run's fail, a
// missing lock file is created in memory, and two holders of this file system exclude each other.
//
// Memory files have the volume kShadowDevice and file numbers of their own (1, 2, ...). The file
// system must outlive every directory and lock it hands out; files may outlive it.
class ShadowFileSystem final : public FileSystem {
 public:
  // One change the run made, in order, with host paths (the directory's path, '/', the name).
  struct Change {
    enum class Kind { Create, Write, Rename, Unlink };  // Write: an existing file opened to append
    Kind kind;
    std::string path;
    std::string to;  // a rename's new path
  };

  // The device of every file created here.
  static constexpr uint64_t kShadowDevice = ~uint64_t{0};

  // host is where untouched files are read; it must outlive this file system.
  explicit ShadowFileSystem(FileSystem& host);
  ~ShadowFileSystem() override;

  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override;
  FileError currentDirectory(std::string& path) override;
  FileError changeDirectory(const std::string& path) override;
  std::unique_ptr<File> standardStream(StandardStream stream) override;

  // The files created, written, renamed and removed, in the order the calls came.
  const std::vector<Change>& changes() const { return changes_; }

  // The bytes of the memory file at hostPath; nothing when the path holds no memory file, or when
  // the host bytes of a copy can no longer be read.
  std::optional<std::string> contents(const std::string& hostPath);

 private:
  // Defined where they are used.
  struct MemoryFile;
  struct Node;
  struct Overlay;  // what the run changed in one host directory
  class MemoryHandle;
  class ShadowDirectory;
  class ShadowLock;

  // Wraps a host directory at hostPath in a shadow directory sharing the directory's overlay.
  FileError wrap(std::unique_ptr<Directory> host, const std::string& hostPath,
                 std::unique_ptr<Directory>& directory);
  // The memory copy of the host file info describes, when the run has appended to it.
  std::shared_ptr<MemoryFile> copyOf(const FileInfo& info) const;

  FileSystem& host_;
  std::map<FileId, std::unique_ptr<Overlay>> overlays_;  // by the host directory's identity
  // Memory copies of host files by the host file's identity, so that every name of the file,
  // a link included, sees the same copy.
  std::map<FileId, std::shared_ptr<MemoryFile>> copies_;
  std::vector<Change> changes_;
  uint64_t nextInode_ = 1;
};

}  // namespace kalder
