/*
 * Carries out file, directory and lock operations with Linux system calls, mostly relative to an
 * open directory descriptor rather than to a path. PosixFileSystem opens a first directory by
 * path; from there a directory opens its entries by single names, and each object made that way
 * owns a descriptor of its own. Failures travel as errno values: retried() repeats interrupted
 * calls, and errorFromErrno() gives each other failure a portable kind and keeps the code beside
 * it. Calls that hand out a file, directory or lock through an argument empty it first, so a
 * failure leaves it null.
 */
#include "platform/host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kalder {

namespace {

// Runs a call that returns -1 with errno on failure until no signal interrupts it.
template <typename Call>
FileError retried(Call&& call) {
  // The call has to return the system call's own result, since only -1 leads to a look at errno.
  // Callers that need the result also assign it inside the lambda, as in "return n = ::read(...)";
  // the value of the last attempt is the one that stays.
  for (;;) {
    if (call() != -1) return {};
    if (errno != EINTR) return errorFromErrno(errno);
  }
}

// Linux frees the descriptor even when a signal interrupts close(), so EINTR counts as success
// (a second close() could close a descriptor another thread has just been given).
FileError closeDescriptor(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return {};
  return errorFromErrno(errno);
}

// An open descriptor that closes itself when it goes, ignoring a failure then.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  // Leaves the source at -1, so that its destructor closes nothing and a descriptor has one owner.
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave the object empty.
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  // fd_ becomes -1 before the system call runs, so a failed close is not tried again and a second
  // call succeeds without doing anything.
  FileError close() { return fd_ < 0 ? FileError() : closeDescriptor(std::exchange(fd_, -1)); }
  // Hands the descriptor over to the caller.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Opens name relative to the directory descriptor at (AT_FDCWD for a path) into fd.
FileError openAt(int at, const char* name, int flags, mode_t mode, Descriptor& fd) {
  int opened = -1;
  // The mode counts only where flags has O_CREAT, and the process's umask is taken from it: 0666
  // under a umask of 022 gives 0644.
  if (FileError error = retried([&] { return opened = ::openat(at, name, flags, mode); })) {
    return error;
  }
  // Reached only on success; the assignment closes what fd held before.
  fd = Descriptor(opened);
  return {};
}

FileError checkPath(const std::string& path) {
  return namesNothing(path) ? errorFromErrno(ENOENT) : FileError();
}

// Keeps a name to one entry of the directory: "a/b" would let openat() walk on into another
// directory, and "/a" would make it ignore the directory descriptor altogether.
FileError checkName(std::string_view name) {
  if (namesNothing(name)) return errorFromErrno(ENOENT);
  if (name.find('/') != std::string_view::npos) return errorFromErrno(EINVAL);
  return {};
}

// Link can come out only where the stat did not follow links. A FIFO, socket or device matches no
// branch and keeps the type a new FileInfo starts with.
FileInfo infoFrom(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.type = FileType::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.type = FileType::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    info.type = FileType::Link;
  }
  info.size = static_cast<uint64_t>(st.st_size);
  // Both numbers are needed to tell files apart, as an inode number is unique only within its file
  // system.
  info.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  info.modified = {static_cast<int64_t>(st.st_mtim.tv_sec),
                   static_cast<int64_t>(st.st_mtim.tv_nsec)};
  return info;
}

FileError statOf(int fd, struct stat& st) {
  return retried([&] { return ::fstat(fd, &st); });
}

// A FIFO or a device opens with O_NONBLOCK so that the open cannot wait; its reads and writes
// then block as usual.
FileError clearNonBlocking(int fd) {
  int flags = -1;
  // The flags are read first because F_SETFL replaces the whole set: writing a bare 0 would also
  // drop the O_APPEND of a file opened for appending.
  if (FileError error = retried([&] { return flags = ::fcntl(fd, F_GETFL); })) return error;
  return retried([&] { return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); });
}

// A descriptor that may or may not be the object's to close; fd_ at -1 marks a closed file. From
// then on isTerminal() is false, another close() succeeds, and the other calls return EBADF
// without reaching the system. For a descriptor it does not own, close() only makes the object
// forget the number.
class PosixFile final : public File {
 public:
  // owned: whether the object closes fd (a standard stream stays open). opened: what the open
  // found the file to be, when it looked.
  PosixFile(int fd, bool owned, std::optional<FileInfo> opened = std::nullopt)
      : fd_(fd), owned_(owned), opened_(opened) {}
  ~PosixFile() override {
    // A failure is lost here, so a caller that has to know of it calls close() first.
    if (owned_ && fd_ >= 0) closeDescriptor(fd_);
  }

  // Makes one read(), which may return less than size. Success with got at 0 means the end of the
  // file, unless size was 0.
  FileError read(char* buffer, size_t size, size_t& got) override {
    got = 0;
    if (fd_ < 0) return closed();
    ssize_t n = 0;
    FileError error = retried([&] { return n = ::read(fd_, buffer, size); });
    if (!error) got = static_cast<size_t>(n);
    return error;
  }
  // Makes one write(), which may take only part of the data: if a disk has room for 4096 of 10000
  // bytes, written is 4096 with no error, and the caller has to pass the other 5904 again.
  FileError write(const char* data, size_t size, size_t& written) override {
    written = 0;
    if (fd_ < 0) return closed();
    ssize_t n = 0;
    FileError error = retried([&] { return n = ::write(fd_, data, size); });
    if (!error) written = static_cast<size_t>(n);
    return error;
  }
  FileError sync() override {
    if (fd_ < 0) return closed();
    return retried([&] { return ::fsync(fd_); });
  }
  FileError setModified(const FileTime& modified) override {
    if (fd_ < 0) return closed();
    // The first slot is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time.
    const struct timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(modified.seconds), static_cast<long>(modified.nanoseconds)}};
    return retried([&] { return ::futimens(fd_, times); });
  }
  FileError info(FileInfo& info) override {
    if (fd_ < 0) return closed();
    struct stat st;
    if (FileError error = statOf(fd_, st)) return error;
    info = infoFrom(st);
    return {};
  }
  // Answers from the record of the open where there is one, which spares an fstat(). Type and id
  // stay true while the file is open, but size and modification time are those of the open, so
  // info() is the call for current ones. Standard streams and files opened with ReadRegular or
  // CreateNew have no record and are looked up here.
  FileError identity(FileInfo& info) override {
    if (fd_ < 0) return closed();
    if (!opened_) return this->info(info);
    info = *opened_;
    return {};
  }
  FileError close() override {
    // The number is given up before the close, so that the destructor cannot close it again after
    // another open has received it.
    int fd = std::exchange(fd_, -1);
    if (fd < 0 || !owned_) return {};
    return closeDescriptor(fd);
  }
  bool isTerminal() override { return fd_ >= 0 && ::isatty(fd_) == 1; }

 private:
  static FileError closed() { return errorFromErrno(EBADF); }

  int fd_;
  bool owned_;
  std::optional<FileInfo> opened_;
};

// Owns a descriptor apart from the directory's, so the lock lasts until this object is destroyed,
// even when the directory goes first.
class PosixHeldLock final : public HeldLock {
 public:
  explicit PosixHeldLock(Descriptor fd) : fd_(std::move(fd)) {}

 private:
  Descriptor fd_;  // flock() holds while the descriptor is open
};

// Looks entries up from the open descriptor, so the object goes on meaning the same directory
// after that directory is renamed or the process changes its current one.
class PosixDirectory final : public Directory {
 public:
  explicit PosixDirectory(Descriptor fd) : fd_(std::move(fd)) {}

  FileError list(std::vector<std::string>& names,
                 std::vector<std::optional<FileType>>& types) override;
  FileError stat(std::string_view name, Follow follow, FileInfo& info) override;
  FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override;
  FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override;
  FileError rename(std::string_view name, Directory& to, std::string_view toName,
                   Replace replace) override;
  FileError unlink(std::string_view name) override;
  FileError sync() override;
  FileError freeSpace(uint64_t& bytes) override;
  FileError mayChange() override;
  FileError mayWrite(std::string_view name) override;
  FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) override;
  FileError lockDirectory(DirectoryRole role, LockMode mode,
                          std::unique_ptr<HeldLock>& held) override;
  // The address of kPosixMaker is the mark, not its value: rename() compares it to learn whether
  // the object pointer may be cast back to PosixDirectory.
  DirectoryHandle handle() override { return {&kPosixMaker, this}; }

  // What handle() names this implementation by.
  static const char kPosixMaker;

 private:
  FileError lockOpened(Descriptor fd, LockMode mode, std::unique_ptr<HeldLock>& held);
  FileError openEntry(std::string_view name, int flags, mode_t mode, Descriptor& fd) {
    if (FileError error = checkName(name)) return error;
    // The copy supplies the terminating null that openat() needs and a string_view does not
    // promise; it lives until the call returns.
    return openAt(fd_.get(), std::string(name).c_str(), flags, mode, fd);
  }
  FileError renameNoReplace(const char* from, int toFd, const char* to);

  Descriptor fd_;
};

const char PosixDirectory::kPosixMaker = 0;

// The type getdents64() gives an entry in d_type, where the file system fills it in.
std::optional<FileType> typeOfEntry(unsigned char type) {
  switch (type) {
    case DT_REG:
      return FileType::Regular;
    case DT_DIR:
      return FileType::Directory;
    case DT_LNK:
      return FileType::Link;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
      return FileType::Other;
    default:
      return std::nullopt;  // DT_UNKNOWN: this file system leaves the type to a stat
  }
}

// Entries gather in local vectors and are handed over at the end, so a failure midway leaves both
// lists empty rather than cut short. types[i] belongs to names[i], and the order is the file
// system's own. Only one listing may run on an object at a time, as two would move the same
// position.
FileError PosixDirectory::list(std::vector<std::string>& names,
                               std::vector<std::optional<FileType>>& types) {
  names.clear();
  types.clear();
  // The directory's own descriptor, read from its first entry: getdents64() reads at the
  // descriptor's position, which no other call of this directory moves.
  if (FileError error = retried([&] { return ::lseek(fd_.get(), 0, SEEK_SET) == -1 ? -1 : 0; }))
    return error;
  std::vector<std::string> found;
  std::vector<std::optional<FileType>> foundTypes;
  // The kernel's records are read in place as dirent64, hence the alignment.
  alignas(dirent64) char buffer[16384];
  for (;;) {
    ssize_t got = 0;
    if (FileError error =
            retried([&] { return got = ::getdents64(fd_.get(), buffer, sizeof buffer); }))
      return error;
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        // Copied, because the next getdents64() overwrites the buffer that name points into.
        found.emplace_back(name);
        foundTypes.push_back(typeOfEntry(entry->d_type));
      }
      // Records differ in length: after lengths of 24 and 32 the third one starts at offset 56.
      at += entry->d_reclen;
    }
  }
  names = std::move(found);
  types = std::move(foundTypes);
  return {};
}

FileError PosixDirectory::stat(std::string_view name, Follow follow, FileInfo& info) {
  if (FileError error = checkName(name)) return error;
  std::string entry(name);
  // With NoLinks a link is described itself. Otherwise its target is, and a link that leads
  // nowhere gives NotFound.
  int flags = follow == Follow::NoLinks ? AT_SYMLINK_NOFOLLOW : 0;
  struct stat st;
  if (FileError error = retried([&] { return ::fstatat(fd_.get(), entry.c_str(), &st, flags); })) {
    return error;
  }
  info = infoFrom(st);
  return {};
}

FileError PosixDirectory::open(std::string_view name, FileAccess access,
                               std::unique_ptr<File>& file) {
  file.reset();
  // O_NOCTTY keeps a terminal opened here from becoming the process's controlling one, and
  // O_CLOEXEC keeps the descriptor out of programs started with exec.
  int flags = O_NOCTTY | O_CLOEXEC;
  switch (access) {
    case FileAccess::Read:
      flags |= O_RDONLY | O_NONBLOCK;
      break;
    case FileAccess::ReadRegular:
      // O_NONBLOCK still keeps a FIFO put under the name since from holding the open.
      flags |= O_RDONLY | O_NONBLOCK;
      break;
    case FileAccess::Append:
      // O_APPEND moves each write to the end the file has at that moment, so writers do not
      // overwrite each other. A FIFO that nobody reads fails with ENXIO, and so NoDevice, instead
      // of waiting for a reader.
      flags |= O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK;
      break;
    case FileAccess::CreateNew:
      // O_EXCL fails with EEXIST if the name is taken, even by a dangling link. What opens is thus
      // a new regular file, which needs neither O_NONBLOCK nor the look at its type below.
      flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  Descriptor fd;
  if (FileError error = openEntry(name, flags, 0666, fd)) return error;
  std::optional<FileInfo> opened;
  // Read and Append come in here. ReadRegular spares the fstat(): a directory is then not refused
  // at the open, and the descriptor keeps O_NONBLOCK, which changes nothing for a regular file.
  if ((flags & O_NONBLOCK) && access != FileAccess::ReadRegular) {
    struct stat st;
    if (FileError error = statOf(fd.get(), st)) return error;
    // A directory opens for reading, but is no file to read.
    if (S_ISDIR(st.st_mode)) return errorFromErrno(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      if (FileError error = clearNonBlocking(fd.get())) return error;
    }
    opened = infoFrom(st);
  }
  // release() empties fd; with get() both fd and the new file would close the same descriptor.
  file = std::make_unique<PosixFile>(fd.release(), true, opened);
  return {};
}

FileError PosixDirectory::openDirectory(std::string_view name,
                                        std::unique_ptr<Directory>& directory) {
  directory.reset();
  Descriptor fd;
  // O_DIRECTORY makes any other kind of entry fail with ENOTDIR, so a FIFO cannot hold this open
  // either.
  if (FileError error = openEntry(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd)) return error;
  directory = std::make_unique<PosixDirectory>(std::move(fd));
  return {};
}

FileError PosixDirectory::rename(std::string_view name, Directory& to, std::string_view toName,
                                 Replace replace) {
  if (FileError error = checkName(name)) return error;
  if (FileError error = checkName(toName)) return error;
  // The target may be a wrapper, so it is asked for its handle instead of being cast. A directory
  // of another implementation has no descriptor to rename into and gives EINVAL.
  const DirectoryHandle handle = to.handle();
  if (handle.maker != &kPosixMaker) return errorFromErrno(EINVAL);
  auto* target = static_cast<PosixDirectory*>(handle.object);
  std::string from(name);
  std::string into(toName);
  int toFd = target->fd_.get();
  if (replace == Replace::Never) return renameNoReplace(from.c_str(), toFd, into.c_str());
  // renameat() replaces an existing target in one step: other processes find the old entry or the
  // new one under the name, not a gap.
  return retried([&] { return ::renameat(fd_.get(), from.c_str(), toFd, into.c_str()); });
}

FileError PosixDirectory::renameNoReplace(const char* from, int toFd, const char* to) {
  FileError error =
      retried([&] { return ::renameat2(fd_.get(), from, toFd, to, RENAME_NOREPLACE); });
  // Only these two codes lead to the fallback; EEXIST for a taken name goes back to the caller as
  // it is.
  if (error.code() != EINVAL && error.code() != ENOSYS) return error;
  // A kernel or file system without RENAME_NOREPLACE: the target is checked just before a
  // plain rename, which leaves a short window to another process.
  struct stat st;
  // A dangling link counts as a taken name. If the call followed it, ENOENT would come back and
  // the rename would replace the link.
  FileError missing = retried([&] { return ::fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW); });
  if (!missing) return errorFromErrno(EEXIST);
  // Only NotFound shows that the name is free; a failure such as EACCES leaves that open, so
  // nothing is renamed.
  if (missing.kind() != ErrorKind::NotFound) return missing;
  return retried([&] { return ::renameat(fd_.get(), from, toFd, to); });
}

FileError PosixDirectory::unlink(std::string_view name) {
  if (FileError error = checkName(name)) return error;
  std::string entry(name);
  // With flags at 0 this removes files and links, the link rather than its target, but no
  // directories.
  return retried([&] { return ::unlinkat(fd_.get(), entry.c_str(), 0); });
}

// New, renamed and removed entries are recorded in the directory, so syncing a file alone need not
// save its name. A rename between two directories takes a sync of both.
FileError PosixDirectory::sync() {
  return retried([&] { return ::fsync(fd_.get()); });
}

FileError PosixDirectory::freeSpace(uint64_t& bytes) {
  bytes = 0;
  struct statvfs volume;
  if (FileError error = retried([&] { return ::fstatvfs(fd_.get(), &volume); })) return error;
  // A file system that counts no blocks (ramfs) tells nothing of its room.
  if (volume.f_blocks == 0) return errorFromErrno(ENOTSUP);
  // f_bavail counts the blocks open to unprivileged users in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000. The cast comes first so that the product is computed in 64 bits.
  bytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
  return {};
}

// Adding or removing an entry takes write and search permission on the directory. Flags of 0 judge
// by the real user and group, not the effective ones, and the answer holds only for the moment of
// the call.
FileError PosixDirectory::mayChange() {
  return retried([&] { return ::faccessat(fd_.get(), ".", W_OK | X_OK, 0); });
}

// Follows a link, so the answer is about its target; a missing entry gives NotFound.
FileError PosixDirectory::mayWrite(std::string_view name) {
  if (FileError error = checkName(name)) return error;
  std::string entry(name);
  return retried([&] { return ::faccessat(fd_.get(), entry.c_str(), W_OK, 0); });
}

FileError PosixDirectory::lock(std::string_view name, LockMode mode,
                               std::unique_ptr<HeldLock>& held) {
  held.reset();
  const bool shared = mode == LockMode::SharedWait || mode == LockMode::SharedNoWait;
  // A shared lock opens the file for reading only, so its holder needs no write permission. A link
  // under the name is refused with ELOOP.
  int flags = (shared ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  // Probe is left out so that asking creates no lock file; a probe or a shared lock on a missing
  // name gives NotFound.
  if (mode == LockMode::Wait || mode == LockMode::NoWait) flags |= O_CREAT;
  Descriptor fd;
  if (FileError error = openEntry(name, flags, 0644, fd)) return error;
  return lockOpened(std::move(fd), mode, held);
}

// flock() on the directory itself, whatever its role: each directory has one lock.
FileError PosixDirectory::lockDirectory(DirectoryRole, LockMode mode,
                                        std::unique_ptr<HeldLock>& held) {
  held.reset();
  // A descriptor of its own: flock() belongs to the open file, and fd_ lives as long as the
  // Directory, not as long as the lock.
  Descriptor fd;
  // Opening "." makes a new open file. A dup() of fd_ would share the old one, and the lock would
  // then last until fd_ was closed too.
  if (FileError error = openAt(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd)) {
    return error;
  }
  return lockOpened(std::move(fd), mode, held);
}

// Takes the descriptor over, so on failure it closes on return. Each lock has an open file of its
// own, so two locks taken within one process conflict just as those of two processes do.
FileError PosixDirectory::lockOpened(Descriptor fd, LockMode mode,
                                     std::unique_ptr<HeldLock>& held) {
  int operation = 0;
  switch (mode) {
    case LockMode::Wait:
      operation = LOCK_EX;
      break;
    case LockMode::NoWait:
    case LockMode::Probe:
      // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK, which becomes
      // WouldBlock.
      operation = LOCK_EX | LOCK_NB;
      break;
    case LockMode::SharedWait:
      operation = LOCK_SH;
      break;
    case LockMode::SharedNoWait:
      operation = LOCK_SH | LOCK_NB;
      break;
  }
  // A signal does not end a wait: retried() asks for the lock again.
  if (FileError error = retried([&] { return ::flock(fd.get(), operation); })) return error;
  // A successful Probe leaves held null and drops the lock as fd closes: it tells only that an
  // exclusive lock could be had just then.
  if (mode != LockMode::Probe) held = std::make_unique<PosixHeldLock>(std::move(fd));
  return {};
}

}  // namespace

// Several codes may share a kind, so kind() suits decisions and code() tells the exact cause. A
// code without a case stays DeviceError, and 0 gives no error.
FileError errorFromErrno(int code) {
  ErrorKind kind = ErrorKind::DeviceError;
  switch (code) {
    case 0:
      return {};
    case ENOENT:
      kind = ErrorKind::NotFound;
      break;
    case ENOTDIR:
      kind = ErrorKind::NotDirectory;
      break;
    case EISDIR:
      kind = ErrorKind::IsDirectory;
      break;
    case EEXIST:
    // Comes from renaming a directory over one that still has entries, so here too the target
    // exists.
    case ENOTEMPTY:
      kind = ErrorKind::Exists;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      kind = ErrorKind::AccessDenied;
      break;
    case EBUSY:
    case ETXTBSY:
      kind = ErrorKind::Busy;
      break;
    case ENOSPC:
    case EDQUOT:
      kind = ErrorKind::NoRoom;
      break;
    case EFBIG:
      kind = ErrorKind::TooLarge;
      break;
    case EMFILE:
    case ENFILE:
      kind = ErrorKind::TooManyFiles;
      break;
    case ENAMETOOLONG:
      kind = ErrorKind::NameTooLong;
      break;
    case ELOOP:
      kind = ErrorKind::Loop;
      break;
    case ENXIO:
    case ENODEV:
      kind = ErrorKind::NoDevice;
      break;
    case ENOMEM:
      kind = ErrorKind::OutOfMemory;
      break;
    case EXDEV:
      kind = ErrorKind::CrossDevice;
      break;
    case EINVAL:
    case ENOSYS:
    case ENOLCK:
    case EOPNOTSUPP:
      kind = ErrorKind::Unsupported;
      break;
    case EBADF:
      kind = ErrorKind::BadHandle;
      break;
    default:
      // Where the system gives one failure two names, the second is no case of its own.
      if (code == EAGAIN || code == EWOULDBLOCK) {
        kind = ErrorKind::WouldBlock;
      } else if (code == ENOTSUP) {
        kind = ErrorKind::Unsupported;
      }
      break;
  }
  return FileError(kind, code, ErrorCategory::Posix);
}

// Picks one errno value for each kind, so that an error made without a system call has a code and
// a text too. The code has to map back to the same kind in errorFromErrno(), so the two switches
// change together. The way back may lose detail: ENOTEMPTY becomes Exists, and Exists gives
// EEXIST.
FileError FileError::of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None:
      return {};
    case ErrorKind::NotFound:
      return errorFromErrno(ENOENT);
    case ErrorKind::NotDirectory:
      return errorFromErrno(ENOTDIR);
    case ErrorKind::IsDirectory:
      return errorFromErrno(EISDIR);
    case ErrorKind::Exists:
      return errorFromErrno(EEXIST);
    case ErrorKind::AccessDenied:
      return errorFromErrno(EACCES);
    case ErrorKind::Busy:
      return errorFromErrno(EBUSY);
    case ErrorKind::NoRoom:
      return errorFromErrno(ENOSPC);
    case ErrorKind::TooLarge:
      return errorFromErrno(EFBIG);
    case ErrorKind::TooManyFiles:
      return errorFromErrno(EMFILE);
    case ErrorKind::NameTooLong:
      return errorFromErrno(ENAMETOOLONG);
    case ErrorKind::Loop:
      return errorFromErrno(ELOOP);
    case ErrorKind::NoDevice:
      return errorFromErrno(ENXIO);
    case ErrorKind::OutOfMemory:
      return errorFromErrno(ENOMEM);
    case ErrorKind::CrossDevice:
      return errorFromErrno(EXDEV);
    case ErrorKind::WouldBlock:
      return errorFromErrno(EWOULDBLOCK);
    case ErrorKind::Unsupported:
      return errorFromErrno(EINVAL);
    case ErrorKind::BadHandle:
      return errorFromErrno(EBADF);
    case ErrorKind::DeviceError:
      break;
  }
  // EIO has no case in errorFromErrno() and so comes out as DeviceError.
  return errorFromErrno(EIO);
}

std::string FileError::text() const { return std::strerror(code_); }

FileError PosixFileSystem::openDirectory(const std::string& path,
                                         std::unique_ptr<Directory>& directory) {
  directory.reset();
  if (FileError error = checkPath(path)) return error;
  Descriptor fd;
  // AT_FDCWD starts a relative path at the process's current directory as it is at this call.
  if (FileError error = openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd)) {
    return error;
  }
  directory = std::make_unique<PosixDirectory>(std::move(fd));
  return {};
}

// Doubles the buffer as long as getcwd() reports ERANGE: a path of 600 bytes fails at 256 and 512
// and fits at 1024. Any other error ends the loop and leaves path as it was.
FileError PosixFileSystem::currentDirectory(std::string& path) {
  std::string buffer(256, '\0');
  for (;;) {
    FileError error = retried([&] { return ::getcwd(buffer.data(), buffer.size()) ? 0 : -1; });
    if (!error) break;
    if (error.code() != ERANGE) return error;
    buffer.resize(buffer.size() * 2);
  }
  // Cuts the string at getcwd()'s terminator; otherwise the unused rest of the buffer would stay
  // in it as null characters.
  buffer.resize(buffer.find('\0'));
  path = std::move(buffer);
  return {};
}

// The current directory belongs to the whole process, so this also moves the start of relative
// paths for other threads.
FileError PosixFileSystem::changeDirectory(const std::string& path) {
  if (FileError error = checkPath(path)) return error;
  return retried([&] { return ::chdir(path.c_str()); });
}

std::unique_ptr<File> PosixFileSystem::standardStream(StandardStream stream) {
  return descriptorFile(stream == StandardStream::Output ? 1 : 2);
}

// The object does not own fd: neither close() nor the destructor closes it, so that stays with
// whoever opened it.
std::unique_ptr<File> PosixFileSystem::descriptorFile(int fd) {
  return std::make_unique<PosixFile>(fd, false);
}

}  // namespace kalder
