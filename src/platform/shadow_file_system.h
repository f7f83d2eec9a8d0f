#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_file_system.h"

namespace kalder {

// The host's files as a run would leave them, with nothing on the disk changed: a file system for
// a dry run. Reads of files the run has not touched go to the host. A file opened for writing is
// kept in memory (an existing file is copied on its first write, and keeps its device and inode);
// renames and removals are recorded and shown by every later call. Every changing call is checked
// against the host's permissions first, so that it fails where the run's would.
//
// Memory files have descriptors above any number the system can give out, and a device and inode
// of their own. Directories cannot be created, renamed or removed. Paths are host paths as
// DosPaths builds them; two spellings of one file are two files here.
class ShadowFileSystem final : public HostFileSystem {
 public:
  // One change the run made, in order.
  struct Change {
    enum class Kind { Create, Write, Rename, Unlink };  // Write: an existing file opened to write
    Kind kind;
    std::string path;
    std::string to;  // a rename's new path
  };

  // host is where untouched files are read; it must outlive this file system.
  explicit ShadowFileSystem(HostFileSystem& host = HostFileSystem::real());
  ~ShadowFileSystem() override;

  int open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int read(int fd, char* buffer, size_t size, size_t& got) override;
  int write(int fd, const char* data, size_t size, size_t& written) override;
  int close(int fd) override;
  int fsync(int fd) override;
  int truncate(int fd) override;
  int setModified(int fd, const struct timespec& modified) override;
  int clearNonBlocking(int fd) override;
  int fstat(int fd, struct stat& info) override;
  int stat(const std::string& path, struct stat& info) override;
  int lstat(const std::string& path, struct stat& info) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int readDirectory(const std::string& path, std::vector<std::string>& names) override;
  int freeSpace(const std::string& path, uintmax_t& bytes) override;

  // The files created, renamed and removed, in the order the calls came.
  const std::vector<Change>& changes() const { return changes_; }

  // The bytes of the memory file at path; nothing when path holds none.
  std::optional<std::string> contents(const std::string& path);

  // The device of every file created here.
  static constexpr dev_t kShadowDevice = static_cast<dev_t>(-1);
  // The first memory descriptor: the kernel gives out no descriptor from here on.
  static constexpr int kFirstDescriptor = 2147483584;

 private:
  struct MemoryFile;
  struct OpenMemoryFile;
  // What a path holds now, when the run has changed it: a memory file, a host file moved there,
  // or nothing.
  struct Node {
    std::shared_ptr<MemoryFile> memory;
    std::optional<std::string> hostPath;  // a host file renamed to this path
    bool gone() const { return memory == nullptr && !hostPath; }
  };

  const Node* nodeAt(const std::string& path) const;
  // The host path that serves path, or nothing when path holds a memory file or nothing.
  std::optional<std::string> hostPathOf(const std::string& path) const;
  int openForWriting(const std::string& path, int flags, int& fd);
  int newDescriptor(std::shared_ptr<MemoryFile> file, int flags, int& fd);
  OpenMemoryFile* memoryDescriptor(int fd);

  HostFileSystem& host_;
  std::map<std::string, Node> nodes_;
  std::map<int, std::unique_ptr<OpenMemoryFile>> descriptors_;
  std::vector<Change> changes_;
  ino_t nextInode_ = 1;
};

}  // namespace kalder
