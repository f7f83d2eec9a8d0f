#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalder {

// ---- What the file system reports ----

// How the program tells the failures of a file system call apart. The comments name the POSIX
// errors each kind stands for.
enum class ErrorKind {
  None,
  NotFound,      // ENOENT; also a path holding a byte 0, which names nothing
  NotDirectory,  // ENOTDIR
  IsDirectory,   // EISDIR
  Exists,        // EEXIST, ENOTEMPTY
  AccessDenied,  // EACCES, EPERM, EROFS
  Busy,          // EBUSY, ETXTBSY
  NoRoom,        // ENOSPC, EDQUOT
  TooLarge,      // EFBIG
  TooManyFiles,  // EMFILE, ENFILE
  NameTooLong,   // ENAMETOOLONG
  Loop,          // ELOOP: too many links, or a link where none may be followed
  NoDevice,      // ENXIO, ENODEV
  OutOfMemory,   // ENOMEM
  CrossDevice,   // EXDEV
  WouldBlock,    // EAGAIN, EWOULDBLOCK: a lock another process holds
  Unsupported,   // EINVAL, ENOTSUP, EOPNOTSUPP, ENOSYS, ENOLCK: the call or a flag of it
  BadHandle,     // EBADF: a file that is closed, or not open for the call
  DeviceError,   // EIO, and every failure without a kind of its own
};

// The failure of one call: its kind, and the system's own code (errno on POSIX) for the messages
// that quote the system's text. A default FileError is no failure, so that
//   if (FileError error = directory.unlink(name)) ...
// reads "if the call failed".
class FileError {
 public:
  FileError() = default;
  FileError(ErrorKind kind, int code) : kind_(kind), code_(code) {}

  explicit operator bool() const { return kind_ != ErrorKind::None; }
  ErrorKind kind() const { return kind_; }
  int code() const { return code_; }
  // The system's text for the code ("No such file or directory").
  std::string text() const;

 private:
  ErrorKind kind_ = ErrorKind::None;
  int code_ = 0;
};

enum class FileType { Regular, Directory, Link, Other };

struct FileTime {
  int64_t seconds = 0;  // since 1970-01-01 00:00 UTC
  int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// What the system says of a file, as the program uses it.
struct FileInfo {
  FileType type = FileType::Other;
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  FileTime modified;
  uint32_t owner = 0;  // the user id

  bool isRegular() const { return type == FileType::Regular; }
  bool isDirectory() const { return type == FileType::Directory; }
  bool isLink() const { return type == FileType::Link; }
  bool sameFileAs(const FileInfo& other) const {
    return device == other.device && inode == other.inode;
  }
};

// ---- Open files and directories ----

// One open file. Destroying it closes it and ignores a failure; close() reports one.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;

  // Up to size bytes at the file's position; got is 0 at the end.
  virtual FileError read(char* buffer, size_t size, size_t& got) = 0;
  // Up to size bytes at the position (at the end for a file opened to append); written may be
  // less than size.
  virtual FileError write(const char* data, size_t size, size_t& written) = 0;
  // Makes the file's bytes durable.
  virtual FileError sync() = 0;
  virtual FileError setModified(const FileTime& modified) = 0;
  virtual FileError info(FileInfo& info) = 0;
  // What the file was when it was opened, where the open had to look (its device and inode stay
  // the file's own); info() when it did not.
  virtual FileError identity(FileInfo& info) = 0;
  // Closes the file, whatever the result; every later call is BadHandle, a later close() nothing.
  virtual FileError close() = 0;
  virtual bool isTerminal() = 0;
};

enum class FileAccess {
  // An existing file, to read. A FIFO opens without waiting for a writer.
  Read,
  // As Read, for a file the caller has looked at and found a regular file: the open makes no
  // look of its own (a directory put under the name since fails at the first read, with
  // IsDirectory), and identity() looks when it is asked.
  ReadRegular,
  // To write at the end; created (mode 0666 less the umask) when missing. Links are followed.
  // A FIFO without a reader fails (NoDevice) rather than waiting.
  Append,
  // A new file, to write, mode 0666 less the umask: Exists when the name holds anything, a link
  // included, which is never followed.
  CreateNew,
};

enum class Follow { Links, NoLinks };

// Whether a rename may replace a name that is there.
enum class Replace { Allowed, Never };

enum class LockMode {
  Wait,    // waits while another process holds the lock
  NoWait,  // WouldBlock while another process holds it
  // Opens the lock file only when it exists, tries the lock without waiting and lets it go at
  // once: NotFound, WouldBlock, or no failure (a run could take it now). held stays empty.
  Probe,
  // A shared lock, which keeps the exclusive ones out but not other shared ones: on a lock file
  // that exists, opened to read (never through a link), waiting while an exclusive lock is held,
  // or WouldBlock at once.
  SharedWait,
  SharedNoWait,
};

// An exclusive lock, held until the object goes.
class HeldLock {
 public:
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  virtual ~HeldLock() = default;
};

// An open directory: every call names one entry of it (a name, never a path; "." is the
// directory itself and ".." its parent where a call takes them). The directory stays the one
// that was opened when it is renamed or replaced under its path.
class Directory {
 public:
  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  virtual ~Directory() = default;

  // The names it holds, "." and ".." left out, in the system's order, with the type of each
  // entry as the reading itself tells it, without a look at the entry: nothing where the file
  // system does not tell, Link for a link (whatever it leads to).
  virtual FileError list(std::vector<std::string>& names,
                         std::vector<std::optional<FileType>>& types) = 0;
  // What name is. Follow::Links sees through a link to what it leads to; Follow::NoLinks shows
  // the link itself.
  virtual FileError stat(std::string_view name, Follow follow, FileInfo& info) = 0;
  virtual FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) = 0;
  // The directory under name, a link followed ("." and ".." too).
  virtual FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) = 0;
  // Renames name here to toName in `to`, a directory of the same file system. Replace::Never
  // fails with Exists when toName holds anything; where the file system cannot refuse that in the
  // rename itself, toName is checked just before it.
  virtual FileError rename(std::string_view name, Directory& to, std::string_view toName,
                           Replace replace) = 0;
  // Removes name, a file or a link (never what it leads to); IsDirectory for a directory.
  virtual FileError unlink(std::string_view name) = 0;
  // Makes the directory's entries durable (after a rename into it).
  virtual FileError sync() = 0;
  // The bytes an unprivileged user may still write on the directory's file system; Unsupported
  // where the file system tells no room (it counts no blocks).
  virtual FileError freeSpace(uint64_t& bytes) = 0;
  // Whether the calling user may create, rename and remove names here, or write to name.
  virtual FileError mayChange() = 0;
  virtual FileError mayWrite(std::string_view name) = 0;
  // An exclusive lock on the lock file name, created (mode 0644 less the umask) when missing,
  // never through a link (Loop), never truncated; "." locks the directory itself. The shared
  // modes neither create the file nor open it to write.
  virtual FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) = 0;
};

// ---- The file system ----

// The program's one door to the host's files, shaped like LevelDB's Env: every file and
// directory the program touches is reached through an object this hands out. One real
// implementation makes the system calls, each retried when a signal interrupts it; the dry run's
// implementation keeps every change in memory.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // The directory at an absolute host path, links followed.
  virtual FileError openDirectory(const std::string& path,
                                  std::unique_ptr<Directory>& directory) = 0;
  // The process's current directory, as an absolute host path.
  virtual FileError currentDirectory(std::string& path) = 0;
  virtual FileError changeDirectory(const std::string& path) = 0;
  // The standard output (1) or error output (2) of the process, as a file that its destruction
  // or close() leaves open.
  virtual std::unique_ptr<File> standardStream(int number) = 0;
};

// ---- Built on the calls above ----

// The names directory holds, without their types.
FileError listNames(Directory& directory, std::vector<std::string>& names);

// Whether two open files are one (the same device and inode); false where either cannot say.
bool sameFile(File& a, File& b);

// Writes all of data, over as many writes as the file needs. A write that takes nothing is a
// DeviceError, so a stuck device cannot hold the program forever.
FileError writeAll(File& file, std::string_view data);

// Copies everything from in, from its position, to out.
FileError copyAll(File& in, File& out);

// A path or a name holding a byte 0 names nothing: the system would read it only up to that
// byte, which is another name.
bool namesNothing(std::string_view path);

// The host directory holding hostPath ("/" for a name at the root, "." for a bare name), and
// the host path of name inside hostDirectory.
std::string hostParent(const std::string& hostPath);
std::string hostChild(const std::string& hostDirectory, std::string_view name);

}  // namespace kalder
