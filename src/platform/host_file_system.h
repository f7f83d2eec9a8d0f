#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalder {

// The program's one door to the host's files: every system call on a file or a directory goes
// through it, each retried when a signal interrupts it. The virtual calls are the system's; the
// helpers below them are built on those calls only, so a class derived from this one sees (and
// may refuse, record or redirect) every file the program reads, creates, writes, renames or
// removes. A test derives from it to make one call fail; a run that must leave the disk as it is
// can derive from it to record the changing calls instead of making them.
//
// Every call returns 0 or the errno of the failure. A path holding a byte 0 names nothing: every
// call on one is ENOENT.
class HostFileSystem {
 public:
  HostFileSystem() = default;
  HostFileSystem(const HostFileSystem&) = delete;
  HostFileSystem& operator=(const HostFileSystem&) = delete;
  virtual ~HostFileSystem() = default;

  // The host itself, shared by the whole process.
  static HostFileSystem& real();

  // ---- The system calls ----

  // open(2) with O_CLOEXEC added; fd is the new descriptor.
  virtual int open(const std::string& path, int flags, mode_t mode, int& fd);
  // read(2) of up to size bytes; got is 0 at the end.
  virtual int read(int fd, char* buffer, size_t size, size_t& got);
  // write(2) of up to size bytes; written may be less than size.
  virtual int write(int fd, const char* data, size_t size, size_t& written);
  // The descriptor is gone afterwards, whatever the result (Linux frees it even on EINTR, which
  // therefore counts as success).
  virtual int close(int fd);
  virtual int fsync(int fd);
  virtual int truncate(int fd);  // to length 0
  virtual int setModified(int fd, const struct timespec& modified);
  virtual int clearNonBlocking(int fd);
  virtual int fstat(int fd, struct stat& info);
  virtual int stat(const std::string& path, struct stat& info);  // follows links
  virtual int lstat(const std::string& path, struct stat& info);
  virtual int rename(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  // The names in a directory, "." and ".." left out, in the system's order.
  virtual int readDirectory(const std::string& path, std::vector<std::string>& names);
  // The bytes an unprivileged user may still write on the file system holding path.
  virtual int freeSpace(const std::string& path, uintmax_t& bytes);
};

// An open descriptor that closes itself when it goes, ignoring a failure then; close() reports
// one. It must not outlive its file system.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  FileDescriptor(HostFileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor() { close(); }

  bool isOpen() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Closes now: 0, or the errno of a failing close (a full disk may show only here). Later calls
  // do nothing.
  int close();

 private:
  HostFileSystem* fs_ = nullptr;
  int fd_ = -1;
};

// Opens path into fd (closing what fd held); 0 or the errno.
int openFile(HostFileSystem& fs, const std::string& path, int flags, mode_t mode,
             FileDescriptor& fd);

// Writes all of data, over as many writes as the system needs. A write that takes nothing is
// EIO, so a stuck device cannot hold the program forever.
int writeAll(HostFileSystem& fs, int fd, std::string_view data);

// Copies everything from the descriptor in to the descriptor out.
int copyAll(HostFileSystem& fs, int in, int out);

// A path holding a byte 0 names no file: the system would read it only up to that byte, which is
// another path.
bool namesNothing(std::string_view path);

// stat() and lstat() of path; nothing when it is missing or cannot be looked up (errno, when
// asked for, says which).
std::optional<struct stat> statOf(HostFileSystem& fs, const std::string& path,
                                  int* error = nullptr);
std::optional<struct stat> lstatOf(HostFileSystem& fs, const std::string& path);

// A regular file: stat() follows links, so a link counts as what it points to, a link to a
// directory as a directory and a dangling link as nothing.
bool isRegularFile(HostFileSystem& fs, const std::string& path);

// Makes the entries of a directory durable (after a rename into it).
int syncDirectory(HostFileSystem& fs, const std::string& path);

bool isDirectory(const std::optional<struct stat>& info);
bool sameFile(const struct stat& a, const struct stat& b);

// The host directory holding hostPath ("/" for a name at the root, "." for a bare name), and
// the host path of name inside hostDirectory.
std::string hostParent(const std::string& hostPath);
std::string hostChild(const std::string& hostDirectory, std::string_view name);

}  // namespace kalder
