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
// errors each kind stands for; each host implementation maps its own codes onto these kinds.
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

// Whose numbering a system code belongs to.
enum class ErrorCategory {
  Posix,    // errno
  Windows,  // GetLastError()
};

// The failure of one call: its kind, and the system's own code with its category for the
// messages that quote the system's text. A default FileError is no failure, so that
//   if (FileError error = directory.unlink(name)) ...
// reads "if the call failed".
class FileError {
 public:
  FileError() = default;
  FileError(ErrorKind kind, int code, ErrorCategory category)
      : kind_(kind), code_(code), category_(category) {}

  // A failure of the kind that the program itself finds (a name that is not there, a closed
  // file), with the code the host's own calls give for it.
  static FileError of(ErrorKind kind);

  explicit operator bool() const { return kind_ != ErrorKind::None; }
  ErrorKind kind() const { return kind_; }
  int code() const { return code_; }
  ErrorCategory category() const { return category_; }
  // The system's text for the code ("No such file or directory"), in UTF-8.
  std::string text() const;

 private:
  ErrorKind kind_ = ErrorKind::None;
  int code_ = 0;
  ErrorCategory category_ = ErrorCategory::Posix;
};

enum class FileType { Regular, Directory, Link, Other };

struct FileTime {
  int64_t seconds = 0;  // since 1970-01-01 00:00 UTC
  int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// Which file a name leads to, as the host tells files apart: the device and the inode on
// POSIX, the volume's serial number and the file's index on Windows.
struct FileId {
  uint64_t volume = 0;
  uint64_t file = 0;
  auto operator<=>(const FileId&) const = default;
};

// What the system says of a file, as the program uses it.
struct FileInfo {
  FileType type = FileType::Other;
  uint64_t size = 0;
  FileId id;
  FileTime modified;

  bool isRegular() const { return type == FileType::Regular; }
  bool isDirectory() const { return type == FileType::Directory; }
  bool isLink() const { return type == FileType::Link; }
  bool sameFileAs(const FileInfo& other) const { return id == other.id; }
  // Whether the two are on one file system (one volume), so that a rename between them works.
  bool sameVolumeAs(const FileInfo& other) const { return id.volume == other.id.volume; }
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
  // What the file was when it was opened, where the open had to look (its id stays the file's
  // own); info() when it did not.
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
  // To write at the end; created (with the host's default access) when missing. Links are
  // followed. A FIFO without a reader fails (NoDevice) rather than waiting.
  Append,
  // A new file, to write, with the host's default access: Exists when the name holds anything,
  // a link included, which is never followed.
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

// Which of the program's directory locks one is.
enum class DirectoryRole { Output, HandOff };

// What a rename into a directory needs of it: the file system implementation that made it and
// that implementation's own object. A wrapper gives the handle of the directory it wraps, so a
// rename reaches the real directory through any number of wrappers.
struct DirectoryHandle {
  const void* maker = nullptr;
  void* object = nullptr;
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
  // Renames name here to toName in `to`, a directory of the same file system (found through
  // to.handle(); a directory of another is Unsupported). Replace::Never fails with Exists when
  // toName holds anything; where the file system cannot refuse that in the rename itself, toName
  // is checked just before it.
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
  // An exclusive lock on the lock file name, created (with the host's default access) when
  // missing, never through a link (Loop), never truncated. The shared modes neither create the
  // file nor open it to write.
  virtual FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) = 0;
  // A lock on the directory itself, as lock() takes one on a file. A host that locks a directory
  // through a lock file in it gives each role its own part of that file, so that one directory
  // holding two of the program's locks never makes a run wait for itself.
  virtual FileError lockDirectory(DirectoryRole role, LockMode mode,
                                  std::unique_ptr<HeldLock>& held) = 0;
  // See DirectoryHandle.
  virtual DirectoryHandle handle() = 0;
};

enum class StandardStream { Output, Error };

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
  // The standard output or error output of the process, as a file that its destruction or
  // close() leaves open.
  virtual std::unique_ptr<File> standardStream(StandardStream stream) = 0;
};

// ---- Built on the calls above ----

// The names directory holds, without their types.
FileError listNames(Directory& directory, std::vector<std::string>& names);

// Whether two open files are one (the same id); false where either cannot say.
bool sameFile(File& a, File& b);

// Writes all of data, over as many writes as the file needs. A write that takes nothing is a
// DeviceError, so a stuck device cannot hold the program forever.
FileError writeAll(File& file, std::string_view data);

// Copies everything from in, from its position, to out.
FileError copyAll(File& in, File& out);

// A path or a name holding a byte 0 names nothing: the system would read it only up to that
// byte, which is another name.
bool namesNothing(std::string_view path);

// ---- Host paths, each host's own (its separator, its roots) ----

// The host directory holding hostPath (the root itself for a name at a root, "." for a bare
// name), and the host path of name inside hostDirectory.
std::string hostParent(const std::string& hostPath);
std::string hostChild(const std::string& hostDirectory, std::string_view name);
// The last component of a host path: the name hostChild() put behind hostParent(). Empty for a
// root.
std::string hostName(const std::string& hostPath);
// Whether a host path is absolute, as a relative one is taken from the current directory.
bool isAbsoluteHostPath(std::string_view hostPath);
// A host path given by the user (on the command line) as an absolute one: a relative path is
// taken from currentDirectory, the process's current directory, as the host's own programs take
// it. An empty path stays empty.
std::string absoluteHostPath(const std::string& currentDirectory, const std::string& path);
// An absolute host path as its root ("/"; "C:\" or "\\server\share\" on Windows) and its
// components, "." and ".." worked out (".." stops at the root).
struct HostPathParts {
  std::string root;
  std::vector<std::string> components;
};
HostPathParts splitHostPath(std::string_view hostPath);
// The host path of root and components[0, end).
std::string joinHostPath(const std::string& root, const std::vector<std::string>& components,
                         size_t end);
// On a host with drives, the host directory that the DOS drive letter stands for: its root, or
// for current, the drive's current directory. Empty on a host without drives, where every drive
// is the run's own root.
std::string hostDriveDirectory(char letter, bool current);

}  // namespace kalder
